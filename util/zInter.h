// Language translation of the user interface at run time.
//
// "Language.INI" beside the program names a language file (section "Setup", key
// "RecStrFileName"); the file pairs each text, as the windows and messages show it, with its
// translation, one "source~|~translation" per line. TranslateText translates one text,
// TranslateComponent a window (or the whole application) with everything it owns.
// SetLanguageFile switches to another file and tells every running program of the user by
// broadcasting LanguageChangingMsg; a program answers it by translating its windows again.
//
// Everything runs on the GUI thread.
#pragma once
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

// The font character set a translated control is marked with (the property CharsetProperty):
// Arabic while the language file's name begins with "ARAB", else the default set. Qt's font
// fallback draws Arabic with any font; the mark says which script the texts are in.
constexpr int ARABIC_CHARSET = 178;
constexpr int DEFAULT_CHARSET = 1;
inline constexpr char CharsetProperty[] = "Charset";

// A label marked so is a captioned panel (a panel whose caption is its only content): it takes
// the panel's row of the translation, text and hint, with the character set.
inline constexpr char PanelProperty[] = "Panel";
void MarkAsPanel(QWidget* label);

// The start-up: LanguageIniPath := languageIniPath, or "Language.INI" in the running
// executable's folder when empty; registers LanguageChangingMsg; then, with the language file
// named in "Language.INI" (empty when none), the key is written back (the file is made when
// missing), the language file is loaded and LanguageChangingMsg is broadcast. A failure to write
// "Language.INI" or to read the language file does not stop the program: the reason goes to the
// error output, an unreadable file leaves the texts untranslated, and the broadcast goes out.
void InitInterUnit(const QString& languageIniPath = QString());

// The translation of one text. A blank text (only characters up to U+0020) gives "". Otherwise
// the text without its leading and trailing spaces is looked up without regard to case; no entry,
// or one with an empty translation, gives the text unchanged. A found translation is given as
// written, and when the language file's path contains "PARTNER" (ASCII letters of any case)
// followed by a quarter of its length in spaces.
QString TranslateText(const QString& text);

// Translates the component and everything it owns (its QObject children, recursively, in order);
// the application object stands for all its top-level windows. Each object is translated by the
// first kind it is of:
//   tree widget         every column title of the header
//   table widget        every horizontal header title
//   tab widget          every tab's text and tooltip
//   tab bar             every tab's text (a tab widget's own bar is its tab widget's)
//   TRadioGroup         its title and every item (each item once; item hints stay)
//   window              its title and tooltip
//   action              text and tooltip (a tooltip made from the text follows the text), no
//                       character set
//   menu                its title, no character set
//   panel label, label, push button, group box, radio button, check box, other buttons
//                       text (title) and tooltip
//   tool button         text and tooltip, no character set; one showing an action shows the
//                       action's texts and is left to the action
// Every kind but action, menu and tool button also gets the character set. A control is looked up
// by its texts as they stand: translated once and again after a language change, it is looked up
// by its translated texts.
void TranslateComponent(QObject* component);

// Stores path as the language file in "Language.INI", loads it and broadcasts
// LanguageChangingMsg to every listening window of the user, this program's own included,
// without waiting. A path to nothing empties the tables and is still broadcast. Raises the file
// errors of writing "Language.INI" and of reading an existing language file.
void SetLanguageFile(const QString& path);

// Reads "Language.INI" again and loads the language file it names. A relative path is taken in
// the folder of "Language.INI". No file at the path leaves the tables empty; a file that exists
// but cannot be read raises EInOutError (the tables are then empty).
void LoadLanguageFile();

// The id of the registered message "Olvane International Language Changing".
quint16 LanguageChangingMsg();

QString LanguageIniPath();
// The language file's path exactly as last read from "Language.INI".
QString LanguageFilePath();
bool ArabicLanguage();
QStringList SourceTexts();
QStringList TranslatedTexts();
