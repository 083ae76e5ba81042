#pragma once
// The checks a page's Validate() runs before the page is sent: a required
// text answer left empty, a drop-down list still at its prompt, a set of
// radio buttons with none chosen. Each appends its lines (CR LF after each)
// to the page's script; the first failing check tells the respondent which
// question is missing, goes to the question's bookmark and stops the send.
// `name` is the question's field name (as the question frame gives it).

#include <string>

void ValidateTextBox(std::string& pageScript, const std::string& name);
void ValidateDropDown(std::string& pageScript, const std::string& name);
// A set without buttons cannot be answered: nothing is appended and false is
// returned, so that the renderer reports the question instead of writing a
// check that breaks the page's script.
bool ValidateRadio(std::string& pageScript, const std::string& name, int buttonCount);
