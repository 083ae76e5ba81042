#pragma once
// The objects of a survey page that have a look of their own: the settings
// dialog's object list and the page generator's fonts number them alike.

enum PageObject {
    kGlobalPage = 0,
    kHeadingObject = 1,
    kTitleObject = 2,
    kTextObject = 3,
    kFootnoteObject = 4,
    kInstructionsObject = 5,
    kQuestionsObject = 6,
    kResponsesObject = 7,
};
