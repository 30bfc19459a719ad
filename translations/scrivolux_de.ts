<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Errors</name>
    <message>
        <source>Cannot create file %1</source>
        <translation>Die Datei %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>Stream write error</source>
        <translation>Fehler beim Schreiben des Datenstroms</translation>
    </message>
    <message>
        <source>Image too large for a GIF file (%1 x %2 pixels; at most 65535 x 65535)</source>
        <translation>Bild zu groß für eine GIF-Datei (%1 x %2 Pixel; höchstens 65535 x 65535)</translation>
    </message>
    <message>
        <source>Out of system resources</source>
        <translation>Nicht genügend Systemressourcen</translation>
    </message>
    <message>
        <source>Unable to write to %1</source>
        <translation>In %1 kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos;</source>
        <translation>Die Daten für „%1“ konnten nicht geschrieben werden</translation>
    </message>
    <message>
        <source>Failed to get data for &apos;%1&apos;</source>
        <translation>Die Daten für „%1“ konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>Invalid data type for &apos;%1&apos;</source>
        <translation>Ungültiger Datentyp für „%1“</translation>
    </message>
    <message>
        <source>Invalid property value for %1</source>
        <translation>Ungültiger Eigenschaftswert für %1</translation>
    </message>
    <message>
        <source>Property %1 does not exist</source>
        <translation>Die Eigenschaft %1 existiert nicht</translation>
    </message>
    <message>
        <source>Invalid class typecast</source>
        <translation>Ungültige Typumwandlung</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>Nicht genügend Arbeitsspeicher</translation>
    </message>
    <message>
        <source>Invalid data type for &apos;%1&apos; in the settings store %2</source>
        <translation>Ungültiger Datentyp für „%1“ im Einstellungsspeicher %2</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is not a settings store of this program</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er ist kein Einstellungsspeicher dieses Programms</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it holds tables, views or triggers that are not the program&apos;s</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er enthält Tabellen, Sichten oder Trigger, die nicht zum Programm gehören</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is not a regular file</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is truncated or damaged</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er ist abgeschnitten oder beschädigt</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is damaged</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er ist beschädigt</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is a link that leads nowhere</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er ist ein Verweis, der ins Leere führt</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: another program kept it locked for longer than the wait</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Ein anderes Programm hat ihn länger gesperrt, als gewartet wird</translation>
    </message>
    <message>
        <source>Failed to get data for &apos;%1&apos; in the settings store %2</source>
        <translation>Die Daten für „%1“ im Einstellungsspeicher %2 konnten nicht gelesen werden</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it belongs to another user</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: it is a link that another user made</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Er ist ein Verweis, den ein anderer Benutzer angelegt hat</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: the folder %2 belongs to another user</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Der Ordner %2 gehört einem anderen Benutzer</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: the folder %2 is a link that another user made</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Der Ordner %2 ist ein Verweis, den ein anderer Benutzer angelegt hat</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1: the home folder %2 does not exist</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden: Der persönliche Ordner %2 existiert nicht</translation>
    </message>
    <message>
        <source>Cannot use the settings store %1</source>
        <translation>Der Einstellungsspeicher %1 kann nicht verwendet werden</translation>
    </message>
    <message>
        <source>Cannot read the settings file %1</source>
        <translation>Die Einstellungsdatei %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>The home folder %1 does not exist</source>
        <translation>Der persönliche Ordner %1 existiert nicht</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Converts text to a Gif file.

You can specify text on the command line and it will automatically be
converted to a GIF file in the save directory. 

NB : if you are using this as a command line utility then if you wish to
        use double quotes(&quot;) you must use two single quotes(&apos;&apos;)</source>
        <translation>Wandelt Text in eine GIF-Datei um.

Text auf der Befehlszeile wird automatisch in eine GIF-Datei im
Zielordner umgewandelt. 

Hinweis : Wenn Sie das Programm auf der Befehlszeile nutzen und doppelte
        Anführungszeichen (&quot;) brauchen, tippen Sie zwei einfache (&apos;&apos;)</translation>
    </message>
    <message>
        <source>Email suggestions or comments to :</source>
        <translation>Vorschläge und Kommentare an :</translation>
    </message>
    <message>
        <source>Authors Homepage :</source>
        <translation>Website des Autors :</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sorry I can&apos;t send email for some reason.</source>
        <translation>Leider kann keine E-Mail gesendet werden.</translation>
    </message>
    <message>
        <source>Sorry I can&apos;t connect to the internet for some reason.</source>
        <translation>Leider ist keine Verbindung zum Internet möglich.</translation>
    </message>
</context>
<context>
    <name>TFontDialogForm</name>
    <message>
        <source>Font</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>&amp;Font:</source>
        <translation>&amp;Schriftart:</translation>
    </message>
    <message>
        <source>Font st&amp;yle:</source>
        <translation>Schriftsch&amp;nitt:</translation>
    </message>
    <message>
        <source>&amp;Size:</source>
        <translation>&amp;Größe:</translation>
    </message>
    <message>
        <source>Effects</source>
        <translation>Effekte</translation>
    </message>
    <message>
        <source>Stri&amp;keout</source>
        <translation>&amp;Durchgestrichen</translation>
    </message>
    <message>
        <source>&amp;Underline</source>
        <translation>&amp;Unterstrichen</translation>
    </message>
    <message>
        <source>&amp;Color:</source>
        <translation>&amp;Farbe:</translation>
    </message>
    <message>
        <source>Sample</source>
        <translation>Beispiel</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Maroon</source>
        <translation>Kastanienbraun</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Olive</source>
        <translation>Olivgrün</translation>
    </message>
    <message>
        <source>Navy</source>
        <translation>Marineblau</translation>
    </message>
    <message>
        <source>Purple</source>
        <translation>Violett</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>Petrol</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Silver</source>
        <translation>Silber</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Lime</source>
        <translation>Hellgrün</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Fuchsia</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Aqua</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Weiß</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>The size must be a whole number of points from %1 to %2.</source>
        <translation>Die Größe muss eine ganze Zahl von %1 bis %2 Punkt sein.</translation>
    </message>
    <message>
        <source>other foundry</source>
        <translation>andere Schriftgießerei</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Text :</source>
        <translation>Text :</translation>
    </message>
    <message>
        <source>GIF :</source>
        <translation>GIF :</translation>
    </message>
    <message>
        <source>GIF preview</source>
        <translation>GIF-Vorschau</translation>
    </message>
    <message>
        <source>Font...</source>
        <translation>Schrift...</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>About...</source>
        <translation>Über...</translation>
    </message>
    <message>
        <source>Save Directory :</source>
        <translation>Zielordner :</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>the window needs a display (DISPLAY or WAYLAND_DISPLAY); give text as arguments to render it without one (command-line mode)</source>
        <translation>das Fenster braucht eine Anzeige (DISPLAY oder WAYLAND_DISPLAY); ohne Anzeige geben Sie den Text als Argumente an, um ihn zu zeichnen (Befehlszeilenmodus)</translation>
    </message>
    <message>
        <source>the display does not answer (%1); give text as arguments to render it without one (command-line mode)</source>
        <translation>die Anzeige antwortet nicht (%1); ohne Anzeige geben Sie den Text als Argumente an, um ihn zu zeichnen (Befehlszeilenmodus)</translation>
    </message>
    <message>
        <source>DISPLAY unset</source>
        <translation>DISPLAY nicht gesetzt</translation>
    </message>
    <message>
        <source>the platform &quot;%1&quot; has no fonts and cannot draw text; unset QT_QPA_PLATFORM or choose another platform</source>
        <translation>die Plattform „%1“ hat keine Schriften und kann keinen Text zeichnen; entfernen Sie QT_QPA_PLATFORM oder wählen Sie eine andere Plattform</translation>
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
        <translation>Aufruf: scrivolux [TEXT...]
Macht aus Text ein GIF-Bild.

Ohne TEXT öffnet sich das Fenster. Mit TEXT werden die Argumente zu einer Zeile verbunden,
jedes gefolgt von einem Leerzeichen, gezeichnet und als Scrivolux.gif im gemerkten
Speicherordner gesichert (anfangs der Schreibtischordner, oder der Benutzerordner, wo es
keinen gibt); dann endet das Programm.

  -h, --help     diese Hilfe zeigen und beenden
      --version  die Version zeigen und beenden
  --             als erstes Argument: alles danach ist Text, auch --help
Jedes andere Argument ist Text, wie immer es aussieht.

Rückgabewert: 0 das Bild wurde gesichert oder das Fenster geschlossen; 1 das Bild wurde
nicht gesichert; 2 nichts wurde gezeichnet (keine Anzeige für das Fenster, keine Schrift,
zu wenig Ressourcen).
Siehe scrivolux(1).
</translation>
    </message>
    <message>
        <source>too few file descriptors to start (%1 free, at least %2 needed); raise the limit (ulimit -n)</source>
        <translation>zu wenige Dateideskriptoren für den Start (%1 frei, mindestens %2 nötig); erhöhen Sie die Grenze (ulimit -n)</translation>
    </message>
    <message>
        <source>no font can draw text: no font file stands behind &quot;%1&quot;; install a font (fonts-dejavu-core) or check the fontconfig configuration</source>
        <translation>keine Schrift kann Text zeichnen: hinter „%1“ steht keine Schriftdatei; installieren Sie eine Schrift (fonts-dejavu-core) oder prüfen Sie die Konfiguration von fontconfig</translation>
    </message>
</context>
<context>
    <name>platform::TImageView</name>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>%1 by %2 pixels</source>
        <translation>%1 mal %2 Pixel</translation>
    </message>
</context>
</TS>
