#pragma once
// The option codes the coder reads from the FREQUENCIES options: MO (join
// modifiers), MP (minimum percent), AO (automatic other category), WL (word
// list size), FH (what becomes of the coded study: 1 save under a chosen
// name, 2 ask whether to merge, 3 merge).

#include <string_view>

struct CodingOptions {
    bool JoinModifiers = false;
    float MinimumPercent = 0;
    bool AutomaticOther = false;
    int WordCapacity = 0; // the word table grows as needed; WL is kept for its callers
    int VerbatimFileHandling = 2;
};

// Applies the codes found in one option text.
void LoadOEOptions(std::string_view text, CodingOptions& options);
