#pragma once
// Where the user's web browser is found, the way Linux desktops expect: $BROWSER, the desktop's
// default web browser (asked of xdg-settings), x-www-browser. Every command is started detached,
// with the address as a single argument and no shell in between, so no address or setting can
// turn into a command.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// How long a query that was killed is given to end.
inline constexpr int XdgSettingsTimeoutMs = 5000;

// Start Words[0] with the rest as its arguments, detached, without a shell. A bare program name
// is looked up on PATH first so that a missing program is a failed start, not a guess.
[[nodiscard]] bool StartDetached(const QStringList& Words);

// The command of the desktop's default web browser from the answer of a finished
// "xdg-settings get default-web-browser", which names its desktop entry.
[[nodiscard]] std::optional<QStringList> DefaultBrowserCommand(QProcess& Query,
                                                               const QString& Address);

// Starts xdg-settings asking for the default web browser; false when there is none to ask.
[[nodiscard]] bool StartXdgSettingsQuery(QProcess& Query);

// $BROWSER: commands separated by colons, tried in turn; true when one of them started.
[[nodiscard]] bool StartFromBrowserVariable(const QString& Address);

// x-www-browser on PATH, the last resort.
[[nodiscard]] bool StartLastResort(const QString& Address);

} // namespace platform
