#pragma once
// The settings dialog's working copy of the page objects' look, and the two
// sample pages it shows from it: a page with one example of every object, and
// the survey's login page made from the login template.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "websurvey/script/PageObjects.h"

struct SurveySettings;

inline constexpr int kPageObjectCount = 8;
inline constexpr std::array<const char*, kPageObjectCount> kPageObjectNames = {
    "Global Page Setup", "Heading", "Title", "Text", "Footnote", "Instructions", "Questions", "Responses"};

// One object's settings in their stored form (Width of the global page
// without its "%").
struct ObjectAttributes {
    std::string FontFace, FontSize;
    int16_t Bold = 0, Underline = 0, Italics = 0;
    std::string Justification, Color, Bgcolor, BorderColor;
    std::string Border, Cellpadding, Cellspacing, Width;
    std::string Wallpaper; // global page only
    bool operator==(const ObjectAttributes&) const = default;
};

struct PageStyle {
    std::array<ObjectAttributes, kPageObjectCount> objects;
    std::string BarColor; // the matrix bar, shared by questions and responses
    bool operator==(const PageStyle&) const = default;
};

// "" gives "100"; one trailing "%" is removed.
std::string WidthWithoutPercent(std::string_view width);
PageStyle LoadPageStyle(const SurveySettings& settings);
// The global width gets its "%" back unless it holds one.
void StorePageStyle(const PageStyle& style, SurveySettings& settings);

// The anchor of an object in the page sample ("" for the global page).
std::string SampleBookmark(int object);

std::string MakeTableStart(std::string_view border, std::string_view borderColor, std::string_view padding,
                           std::string_view spacing, std::string_view width);

// The page sample (CR LF lines); `bannerBox` is the banner image list as typed.
std::string MakeSample(const PageStyle& style, std::string_view bannerBox);

// What the login sample takes from the dialog.
struct LoginSampleInput {
    std::string BackgroundColor, WindowColor, Wallpaper, BannerBox;
    std::string LoginText, PasswordText, LoginButtonText;
    bool ShowLink = true;
    std::string FinishURL, FinishText;
    std::string HeadingFace, QuestionFace, TextFace;
};
// The login template with its markers replaced (first occurrence each).
std::string MakeLoginSample(std::string loginTemplate, const LoginSampleInput& input);
