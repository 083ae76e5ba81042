#pragma once
// A variable's input field on the data-entry form page: a document field whose
// data is the variable's number and whose text is its placeholder. These
// routines find, select and insert such fields in the form document (a
// QTextEdit of the design window), lay variables out on it, and keep the
// fields in step with the codebook when variables are inserted, deleted,
// moved or resized.
//
// The design window hooks its form page in with
//     FormDocumentObserver observer(formTextEdit->document());   // lives as long as the page
// so that the grid's and the structure edits' renumbering reaches the fields.

#include <QString>

#include "design/codebook/CodebookObserver.h"

class QTextDocument;
class QTextEdit;

// The id of the first field whose data is n ('12', exactly); 0 when none.
int FindVariableField(const QTextDocument& document, int n);
// Selects the field and the character after it; nothing for id 0.
void SelectVariableField(QTextEdit* form, int id);
// Inserts at the caret the fields of n and of the neighbours that share its
// (non-empty) question, two blanks apart; a run ends its line. Returns the
// last variable of the run.
int InsertVariableFields(QTextEdit* form, int n);
// Writes variable n (or its run) at the caret: separator, question, value
// labels and fields, laid out by the VTF... settings. Returns the run's last
// variable when fields were placed, else n.
int CopyVariableToForm(QTextEdit* form, int n);

class FormDocumentObserver : public CodebookObserver {
public:
    explicit FormDocumentObserver(QTextDocument* document);
    ~FormDocumentObserver() override;
    FormDocumentObserver(const FormDocumentObserver&) = delete;
    FormDocumentObserver& operator=(const FormDocumentObserver&) = delete;

    void VariableInserted(const CodebookTables& tables, int n, const std::string& rowText) override;
    void VariableDeleted(const CodebookTables& tables, int n) override;
    void VariablesExchanged(const CodebookTables& tables, int r, int o) override;
    void VariablesChanged(const CodebookTables& tables, int first, int last) override;

private:
    void Renumber(int id, int number);
    QTextDocument* document_;
};
