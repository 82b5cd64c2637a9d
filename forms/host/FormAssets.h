#pragma once
// What every host form shares: the bundled pictures and icons, and the fonts the forms ask for
// by their Windows names.

#include <QIcon>
#include <QString>

class QWidget;

namespace host {

// Registers the bundled pictures (":/host/...") and maps the Windows font "宋体" to an installed
// Song-style CJK font. Main thread; any number of calls.
void LoadFormAssets();

// The icon of the desktop theme by its freedesktop name, or else the bundled one (":/host/<name>-16.png"
// and "-32.png").
QIcon ThemeIcon(const QString &themeName, const QString &bundledName);

// A fixed dialog border: a caption with only the close button, and no resizing.
void UseFixedDialogBorder(QWidget *dialog);

// The program's own icon.
QIcon ProgramIcon();

} // namespace host
