<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Errors</name>
    <message>
        <source>Cannot create file %1</source>
        <translation>Impossible de créer le fichier %1</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Erreur d’écriture du flux</translation>
    </message>
    <message>
        <source>Image too large for a GIF file (%1 x %2 pixels; at most 65535 x 65535)</source>
        <translation>Image trop grande pour un fichier GIF (%1 x %2 pixels ; au plus 65535 x 65535)</translation>
    </message>
    <message>
        <source>Out of system resources</source>
        <translation>Ressources système insuffisantes</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>Impossible d’écrire dans %1</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos;</source>
        <translation>Impossible d’écrire les données de « %1 »</translation>
    </message>
    <message>
        <source>Failed to get data for &apos;%1&apos;</source>
        <translation>Impossible de lire les données de « %1 »</translation>
    </message>
    <message>
        <source>Invalid data type for &apos;%1&apos;</source>
        <translation>Type de données non valide pour « %1 »</translation>
    </message>
    <message>
        <source>Invalid property value for %1</source>
        <translation>Valeur de propriété non valide pour %1</translation>
    </message>
    <message>
        <source>Property %1 does not exist</source>
        <translation>La propriété %1 n’existe pas</translation>
    </message>
    <message>
        <source>Invalid class typecast</source>
        <translation>Transtypage non valide</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Mémoire insuffisante</translation>
    </message>
    <message>
        <source>Invalid data type for &apos;%1&apos; in the settings store %2</source>
        <translation>Type de données non valide pour « %1 » dans le fichier de réglages %2</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is not a settings store of this program</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : ce n’est pas un fichier de réglages de ce programme</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it holds tables, views or triggers that are not the program&apos;s</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : il contient des tables, des vues ou des déclencheurs qui ne sont pas ceux du programme</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is not a regular file</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : ce n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is truncated or damaged</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : il est tronqué ou endommagé</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is damaged</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : il est endommagé</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is a link that leads nowhere</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : c’est un lien qui ne mène nulle part</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: another program kept it locked for longer than the wait</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : un autre programme l’a gardé verrouillé plus longtemps que le délai d’attente</translation>
    </message>
    <message>
        <source>Failed to get data for &apos;%1&apos; in the settings store %2</source>
        <translation>Impossible de lire les données de « %1 » dans le fichier de réglages %2</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it belongs to another user</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : il appartient à un autre utilisateur</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is a link that another user made</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : c’est un lien créé par un autre utilisateur</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: the folder %2 belongs to another user</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : le dossier %2 appartient à un autre utilisateur</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: the folder %2 is a link that another user made</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : le dossier %2 est un lien créé par un autre utilisateur</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: the home folder %2 does not exist</source>
        <translation>Impossible d’utiliser le fichier de réglages %1 : le dossier personnel %2 n’existe pas</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1</source>
        <translation>Impossible d’utiliser le fichier de réglages %1</translation>
    </message>
    <message>
        <source>Cannot read the settings file %1</source>
        <translation>Impossible de lire le fichier de réglages %1</translation>
    </message>
    <message>
        <source>The home folder %1 does not exist</source>
        <translation>Le dossier personnel %1 n’existe pas</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Converts text to a Gif file.

You can specify text on the command line and it will automatically be
converted to a GIF file in the save directory. 

NB : if you are using this as a command line utility then if you wish to
        use double quotes(&quot;) you must use two single quotes(&apos;&apos;)</source>
        <translation>Convertit du texte en fichier GIF.

Le texte donné en ligne de commande est automatiquement converti
en fichier GIF dans le dossier cible. 

NB : si vous l’utilisez en ligne de commande et voulez des
        guillemets doubles (&quot;), tapez deux apostrophes (&apos;&apos;)</translation>
    </message>
    <message>
        <source>Email suggestions or comments to :</source>
        <translation>Suggestions ou remarques à :</translation>
    </message>
    <message>
        <source>Authors Homepage :</source>
        <translation>Site de l’auteur :</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sorry I can&apos;t send email for some reason.</source>
        <translation>Désolé, impossible d’envoyer le courriel.</translation>
    </message>
    <message>
        <source>Sorry I can&apos;t connect to the internet for some reason.</source>
        <translation>Désolé, impossible de se connecter à Internet.</translation>
    </message>
</context>
<context>
    <name>TFontDialogForm</name>
    <message>
        <source>Font</source>
        <translation>Police</translation>
    </message>
    <message>
        <source>&amp;Font:</source>
        <translation>&amp;Police :</translation>
    </message>
    <message>
        <source>Font st&amp;yle:</source>
        <translation>St&amp;yle :</translation>
    </message>
    <message>
        <source>&amp;Size:</source>
        <translation>&amp;Taille :</translation>
    </message>
    <message>
        <source>Effects</source>
        <translation>Effets</translation>
    </message>
    <message>
        <source>Stri&amp;keout</source>
        <translation>&amp;Barré</translation>
    </message>
    <message>
        <source>&amp;Underline</source>
        <translation>&amp;Souligné</translation>
    </message>
    <message>
        <source>&amp;Color:</source>
        <translation>&amp;Couleur :</translation>
    </message>
    <message>
        <source>Sample</source>
        <translation>Aperçu</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Noir</translation>
    </message>
    <message>
        <source>Maroon</source>
        <translation>Marron</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Vert</translation>
    </message>
    <message>
        <source>Olive</source>
        <translation>Olive</translation>
    </message>
    <message>
        <source>Navy</source>
        <translation>Bleu marine</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Violet</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>Bleu canard</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Gris</translation>
    </message>
    <message>
        <source>Silver</source>
        <translation>Argent</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rouge</translation>
    </message>
    <message>
        <source>Lime</source>
        <translation>Vert citron</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Jaune</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Bleu</translation>
    </message>
    <message>
        <source>Fuchsia</source>
        <translation>Fuchsia</translation>
    </message>
    <message>
        <source>Aqua</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Blanc</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Par défaut</translation>
    </message>
    <message>
        <source>The size must be a whole number of points from %1 to %2.</source>
        <translation>La taille doit être un nombre entier de points, de %1 à %2.</translation>
    </message>
    <message>
        <source>other foundry</source>
        <translation>autre fonderie</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Text :</source>
        <translation>Texte :</translation>
    </message>
    <message>
        <source>GIF :</source>
        <translation>GIF :</translation>
    </message>
    <message>
        <source>GIF preview</source>
        <translation>Aperçu du GIF</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>Police...</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>À propos...</translation>
    </message>
    <message>
        <source>Save Directory :</source>
        <translation>Dossier cible :</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>the window needs a display (DISPLAY or WAYLAND_DISPLAY); give text as arguments to render it without one (command-line mode)</source>
        <translation>la fenêtre a besoin d’un affichage (DISPLAY ou WAYLAND_DISPLAY) ; sans affichage, donnez le texte en arguments pour le dessiner (mode ligne de commande)</translation>
    </message>
    <message>
        <source>the display does not answer (%1); give text as arguments to render it without one (command-line mode)</source>
        <translation>l’affichage ne répond pas (%1) ; sans affichage, donnez le texte en arguments pour le dessiner (mode ligne de commande)</translation>
    </message>
    <message>
        <source>DISPLAY unset</source>
        <translation>DISPLAY non défini</translation>
    </message>
    <message>
        <source>the platform &quot;%1&quot; has no fonts and cannot draw text; unset QT_QPA_PLATFORM or choose another platform</source>
        <translation>la plateforme « %1 » n’a pas de polices et ne peut pas dessiner de texte ; retirez QT_QPA_PLATFORM ou choisissez une autre plateforme</translation>
    </message>
    <message>
        <source>Usage: scrivolux [TEXT...]
Turns text into a GIF image.

Without TEXT the window opens. With TEXT the arguments are joined into one line, each
followed by a space, drawn, and saved as Scrivolux.gif in the remembered save folder (at
first the desktop folder, or the home folder where there is none); then the program ends.

  -h, --help     show this help and exit
      --version  show the version and exit
  --             as the first argument: everything after it is text, even --help
Any other argument is text, however it looks.

Exit status: 0 the picture was saved, or the window was closed; 1 the picture was not
saved; 2 nothing was drawn (no display for the window, no font, too few resources).
See scrivolux(1).
</source>
        <translation>Utilisation : scrivolux [TEXTE...]
Transforme du texte en image GIF.

Sans TEXTE, la fenêtre s’ouvre. Avec TEXTE, les arguments sont joints en une ligne, chacun
suivi d’une espace, dessinés et enregistrés sous Scrivolux.gif dans le dossier
d’enregistrement retenu (d’abord le dossier du bureau, ou le dossier personnel s’il n’y en
a pas) ; puis le programme se termine.

  -h, --help     afficher cette aide et quitter
      --version  afficher la version et quitter
  --             en premier argument : tout ce qui suit est du texte, même --help
Tout autre argument est du texte, quelle que soit sa forme.

Code de sortie : 0 l’image a été enregistrée, ou la fenêtre fermée ; 1 l’image n’a pas été
enregistrée ; 2 rien n’a été dessiné (pas d’affichage pour la fenêtre, pas de police, trop
peu de ressources).
Voir scrivolux(1).
</translation>
    </message>
    <message>
        <source>too few file descriptors to start (%1 free, at least %2 needed); raise the limit (ulimit -n)</source>
        <translation>trop peu de descripteurs de fichier pour démarrer (%1 libres, au moins %2 nécessaires) ; relevez la limite (ulimit -n)</translation>
    </message>
    <message>
        <source>no font can draw text: no font file stands behind &quot;%1&quot;; install a font (fonts-dejavu-core) or check the fontconfig configuration</source>
        <translation>aucune police ne peut dessiner de texte : aucun fichier de police ne se trouve derrière « %1 » ; installez une police (fonts-dejavu-core) ou vérifiez la configuration de fontconfig</translation>
    </message>
</context>
<context>
    <name>platform::TImageView</name>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>%1 by %2 pixels</source>
        <translation>%1 sur %2 pixels</translation>
    </message>
</context>
</TS>
