#pragma once

class QApplication;
class QString;

namespace host {

// Installs Qt's own Simplified Chinese texts (standard buttons, context menus, standard dialogs)
// on the application, from the folder given or, when it is empty, Qt's translations folder. The
// translator lives as long as the application; installing it again changes nothing. False when
// the translation cannot be loaded: Qt's English texts stay and nothing else changes.
bool InstallQtTranslation(QApplication &application, const QString &folder);

} // namespace host
