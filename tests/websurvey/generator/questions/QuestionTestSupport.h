#pragma once
// A small study and survey settings for the question renderers' tests, and
// the checks that run the generated JavaScript under node.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "websurvey/generator/GenerationState.h"

struct TestVariable {
    TestVariable(std::string name, std::string format = "N1", std::string question = {},
                 std::string responses = {}, int16_t missingAllowed = 0, int16_t capsLock = 0,
                 int16_t page = 1)
        : Name(std::move(name)), Format(std::move(format)), Question(std::move(question)),
          Responses(std::move(responses)), MissingAllowed(missingAllowed), CapsLock(capsLock), Page(page) {}
    std::string Name;
    std::string Format;
    std::string Question;
    std::string Responses; // value labels, "code=label^^..."
    int16_t MissingAllowed;
    int16_t CapsLock;
    int16_t Page;
};

// A generation state on page 1 of 3, with the look of a typical survey and
// the given variables as its codebook.
std::unique_ptr<GenerationState> MakeState(const std::vector<TestVariable>& variables);

// Everything a renderer wrote: the page markup, then each page text that is
// not empty under a "----- name" line.
std::string RenderedText(const GenerationState& state);

// The golden file tests/fixtures/websurvey/questions/<name>; empty when missing.
std::string ReadGolden(const std::string& name);

// node, or empty when it is not installed.
std::string NodeProgram();
// Runs a JavaScript program under node; its standard output (and the exit
// code in `status`).
std::string RunNode(const std::string& program, int& status);

// Every script of the rendered state that a browser would run, as one
// program of function declarations: Validate() with the page's checks, the
// branching functions, the running sums, the slider script, and one function
// per inline handler (onclick=, onBlur=, ...) of the markup.
std::string PageProgram(const GenerationState& state);
