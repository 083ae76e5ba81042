/*
 * Builds a codebook from a typed format statement and saves it under the given name. OK settles
 * the name, asks about replacing a file while AskReplaceFlag is set, builds the codebook in memory
 * and only then writes it, so a faulty statement leaves an existing file as it was.
 */
#include "utilities/datafiles/forms/UtilQuickCodebook.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "base/HelpTopics.h"
#include "base/Platform.h"
#include "base/SafeFile.h"
#include "startup/Settings.h"
#include "study/CodebookFile.h"
#include "utilities/datafiles/QuickCodebook.h"

UtilQuickCodebook::UtilQuickCodebook(QWidget* parent)
    : UtilityDialog(parent, QStringLiteral("Quick Codebook Creation"), kQuickCodebookHelp) {
    setObjectName(QStringLiteral("UtilQuickCodebook"));
    QPushButton* browse = nullptr;
    CodebookName = AddNameRow(QStringLiteral("Name of New Codebook"), QStringLiteral("CodebookName"),
                              BrowseKind::Save, QStringLiteral("Codebooks"), ".cod", &browse);
    FormatStatement = AddTextBox(QStringLiteral("Format Statement to Define the New Codebook"),
                                 QStringLiteral("FormatStatement"));
    // The save dialog asks about an existing file itself.
    connect(browse, &QPushButton::pressed, this, [this] { AskReplaceFlag = false; });
    // A name entered by hand has not been through the save dialog, so the question is due again.
    connect(CodebookName, &QLineEdit::editingFinished, this, [this] { AskReplaceFlag = true; });
}

void UtilQuickCodebook::OKButton_Click() {
    const auto typed =
        TakeName(CodebookName, ".cod", "New codebook name must be specified.", "Codebook Error", false);
    if (!typed) return;
    // The name the writer gives the file is the one asked about.
    const std::string path = CodebookPathOf(*typed);
    if (AskReplaceFlag) {
        // Cleared before asking, so another OK after a format error does not repeat the question
        // unless the name was edited meanwhile.
        AskReplaceFlag = false;
        if (!AskReplace(path, "Codebooks", CodebookName)) return;
    }
    const SettingsValues& settings = Settings();
    const QuickCodebookOutcome out =
        BuildQuickCodebook(UtilityBytes(FormatStatement->toPlainText()),
                           QuickCodebookDefaults{settings.DefaultMissingAllowed, settings.DefaultCapsLock,
                                                 settings.DefaultAutoAdvance});
    if (!out.Ok) {
        Message(out.Message, "Format Error", kStyleError, FormatStatement);
        QTextCursor cursor = FormatStatement->textCursor();
        // Caret counts bytes of the converted text, while the cursor counts QString characters.
        // Converting the part before the caret back and measuring it gives the right position even
        // where a character takes more than one byte.
        cursor.setPosition(static_cast<int>(
            UtilityText(UtilityBytes(FormatStatement->toPlainText()).substr(0, out.Caret)).size()));
        FormatStatement->setTextCursor(cursor);
        return;
    }
    if (!ReplaceFile(path, CodebookFileText(*out.Codebook))) {
        Message("An error occured while saving the file.", "File Error", kStyleError, CodebookName);
        return;
    }
    Message(QuickCodebookMessage(out.Codebook->VarCount), "Codebook", kStyleInformation);
    accept();
}
