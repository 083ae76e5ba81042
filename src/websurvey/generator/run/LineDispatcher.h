#pragma once
// Every survey creation line the run puts on a page goes through EvaluateLine:
// popup marks, help-window and link lines, blank lines, setting lines, page
// elements given as settings, and question lines, each handed to its writer.

#include <string>

struct GenerationState;

// `text` is one trimmed script line; it may be rewritten.
void EvaluateLine(GenerationState& state, std::string& text);
