#include "base/RtfLexer.h"

#include <algorithm>

#include "base/StringFunctions.h"

namespace {

constexpr const char* kEndsInsideWord = "The RTF document ends inside a control word.";
constexpr const char* kWordTooLong = "The RTF document holds a control word that is too long.";
constexpr const char* kNumberTooLong = "The RTF document holds a number that is too long.";
constexpr const char* kEndsInsideBinary = "The RTF document ends inside binary data.";

// Destinations whose content no reader here shows or uses: document
// properties, style and list tables, headers and footers, footnotes and
// comments, shapes and drawing objects (their pictures come through
// \shppict), numbering texts, index and table-of-contents entries, form
// field data, alternative font names.
constexpr std::string_view kSkipped =
    "stylesheet info header headerl headerr headerf footer footerl footerr footerf footnote annotation "
    "listtable listoverridetable revtbl rsidtbl generator xmlnstbl themedata colorschememapping "
    "latentstyles datastore pgdsctbl mmathPr nonshppict objdata do pn pntxta pntxtb ftnsep ftnsepc ftncn "
    "aftnsep aftnsepc aftncn filetbl comment template docvar userprops private xe tc txe rxe bkmkend "
    "atnid atnauthor atndate atnref atntime atrfend atrfstart fldtype formfield ffdata picprop blipuid "
    "shp shpinst sp sn sv title subject author operator keywords doccomm company category manager "
    "hlinkbase buptim creatim revtim printim wgrffmtfilter passwordhash listpicture panose "
    "falt fontemb fontfile factoidname pnseclvl mhtmltag htmltag leveltext levelnumbers lsdlockedexcept "
    "protusertbl";

// Being listed here or in kShown also keeps a "\*" group from being passed over: "{\*\fldinst"
// reaches the reader, while a starred name on no list does not.
constexpr std::string_view kData = "fonttbl colortbl pict fldinst bkmkstart orvframe nesttableprops";
constexpr std::string_view kShown = "fldrslt shppict object result";

// The blank-separated words of a list.
std::vector<std::string_view> Words(std::string_view list) {
    // The words are views into `list`, which must outlive them, as the literals here do. Repeated
    // blanks give no empty words.
    std::vector<std::string_view> words;
    for (size_t at = 0; at < list.size();) {
        size_t blank = list.find(' ', at);
        if (blank == std::string_view::npos) blank = list.size();
        if (blank > at) words.push_back(list.substr(at, blank - at));
        at = blank + 1;
    }
    return words;
}

// The comparison is exact, letter case included.
bool Holds(const std::vector<std::string_view>& words, std::string_view name) {
    return std::find(words.begin(), words.end(), name) != words.end();
}

const std::vector<std::string_view>& SkippedWords() {
    // Split once and kept for the whole run, so the span SkippedRtfDestinations hands out stays
    // valid.
    static const std::vector<std::string_view> words = Words(kSkipped);
    return words;
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

RtfDestination RtfDestinationOf(std::string_view name) {
    static const std::vector<std::string_view> data = Words(kData);
    static const std::vector<std::string_view> shown = Words(kShown);
    if (Holds(SkippedWords(), name)) return RtfDestination::Skipped;
    if (Holds(data, name)) return RtfDestination::Data;
    if (Holds(shown, name)) return RtfDestination::Shown;
    return RtfDestination::None;
}

std::span<const std::string_view> SkippedRtfDestinations() {
    return SkippedWords();
}

RtfLexer::RtfLexer(std::string_view input, size_t start) : in_(input), pos_(std::min(start, input.size())) {
    uc_.push_back(1);
}

RtfToken RtfLexer::Scan() {
    RtfToken t;
    // Pending binary data comes before everything else, because its bytes may look like braces,
    // backslashes or line ends. If "\bin10" is followed by only 4 bytes, the token covers those 4
    // and carries the error.
    if (binaryLeft_ > 0) {
        t.kind = RtfTokenKind::Binary;
        t.begin = pos_;
        const size_t available = in_.size() - pos_;
        if (binaryLeft_ > available) t.error = kEndsInsideBinary;
        pos_ += std::min(binaryLeft_, available);
        binaryLeft_ = 0;
        t.end = pos_;
        return t;
    }
    while (pos_ < in_.size() && IsLineEnd(in_[pos_]))
        ++pos_; // line ends carry no meaning in RTF
    t.begin = pos_;
    t.end = pos_;
    if (pos_ >= in_.size()) return t; // End
    const char c = in_[pos_];
    if (c == '{' || c == '}') {
        t.kind = c == '{' ? RtfTokenKind::GroupOpen : RtfTokenKind::GroupClose;
        t.end = ++pos_;
        return t;
    }
    if (c != '\\') {
        t.kind = RtfTokenKind::Text;
        t.end = ++pos_;
        return t;
    }
    if (pos_ + 1 >= in_.size()) {
        t.error = kEndsInsideWord;
        // Moving to the end of the input makes the next call return a plain End, so the error is
        // reported once.
        t.begin = t.end = pos_ = in_.size();
        return t; // End
    }
    const char next = in_[pos_ + 1];
    if (next == '\'') {
        if (pos_ + 4 > in_.size()) {
            t.error = kEndsInsideWord;
            t.begin = t.end = pos_ = in_.size();
            return t; // End
        }
        const int high = HexDigitValue(in_[pos_ + 2]);
        const int low = HexDigitValue(in_[pos_ + 3]);
        // "\'e9" gives 14 * 16 + 9 = 233.
        if (high >= 0 && low >= 0) {
            t.kind = RtfTokenKind::HexChar;
            t.param = high * 16 + low;
            t.end = pos_ += 4;
            return t;
        }
        // Not a character: the symbol alone, and what follows is read as it is.
    }
    // "\'zz" also ends up here: a symbol named "'", then two text bytes. A backslash before CR LF
    // gives a symbol named by the CR, and the LF is dropped as a line end by the next call.
    if (!IsAsciiLetter(next)) {
        t.kind = RtfTokenKind::ControlSymbol;
        t.name = in_.substr(pos_ + 1, 1);
        t.end = pos_ += 2;
        return t;
    }

    t.kind = RtfTokenKind::ControlWord;
    size_t p = pos_ + 1;
    // Letters beyond the 32nd are left in place and come back as text after the token that carries
    // the error.
    while (p < in_.size() && IsAsciiLetter(in_[p]) && p - (pos_ + 1) < kMaxRtfWordLetters)
        ++p;
    t.name = in_.substr(pos_ + 1, p - pos_ - 1);
    if (p < in_.size() && IsAsciiLetter(in_[p])) t.error = kWordTooLong;
    // A hyphen belongs to the word only as the sign of a number.
    const bool negative = p + 1 < in_.size() && in_[p] == '-' && IsDigit(in_[p + 1]);
    if (negative) ++p;
    // "\li-720" gives -720, while in "\emdash-" the hyphen is left as text.
    const size_t digits = p;
    int64_t value = 0;
    // Ten digits reach at most 9,999,999,999, which fits in 64 bits. Further digits are left to
    // come back as text.
    while (p < in_.size() && IsDigit(in_[p]) && p - digits < kMaxRtfParamDigits)
        value = value * 10 + (in_[p++] - '0');
    if (p > digits) {
        t.hasParam = true;
        t.param = negative ? -value : value;
        if (p < in_.size() && IsDigit(in_[p]) && !t.error) t.error = kNumberTooLong;
    }
    // Only one blank is taken; a second one is text.
    if (p < in_.size() && in_[p] == ' ') ++p; // the delimiter belongs to the word
    t.end = pos_ = p;
    // Set once the delimiter is consumed, so the data starts at `pos_`. "\bin" with no number or
    // with 0 is followed by no Binary token.
    if (t.name == "bin" && t.hasParam && t.param > 0) binaryLeft_ = static_cast<size_t>(t.param);
    return t;
}

// Whether the group whose "{" ends at `afterBrace` is a destination to pass
// over: one of the skipped ones, or a "\*" destination no reader here knows.
bool RtfLexer::SkipsGroupAt(size_t afterBrace, std::string_view& name) const {
    // Looks ahead without moving the read position, so a group that is kept is still read from its
    // first token. "{\*\foo" is passed over as starred and unknown; "{\foo" is not. `name` may be
    // set even when the answer is false.
    size_t p = afterBrace;
    auto skipLineEnds = [&] {
        while (p < in_.size() && IsLineEnd(in_[p]))
            ++p;
    };
    skipLineEnds();
    bool starred = false;
    if (p + 1 < in_.size() && in_[p] == '\\' && in_[p + 1] == '*') {
        starred = true;
        p += 2;
        skipLineEnds();
    }
    if (p + 1 >= in_.size() || in_[p] != '\\' || !IsAsciiLetter(in_[p + 1])) return false;
    const size_t start = p + 1;
    size_t end = start;
    // The "<=" lets the loop reach a 33rd letter, which tells a name that is too long from one of
    // exactly 32.
    while (end < in_.size() && IsAsciiLetter(in_[end]) && end - start <= kMaxRtfWordLetters)
        ++end;
    if (end - start > kMaxRtfWordLetters) return false; // no destination has such a name
    name = in_.substr(start, end - start);
    const RtfDestination use = RtfDestinationOf(name);
    return use == RtfDestination::Skipped || (starred && use == RtfDestination::None);
}

RtfToken RtfLexer::SkipGroup(const RtfToken& open, std::string_view name) {
    RtfToken t;
    t.kind = RtfTokenKind::SkippedGroup;
    t.begin = open.begin;
    t.name = name;
    // Counted, not nested: however deep the group, this takes no stack.
    size_t depth = 1;
    while (depth > 0) {
        // Going through Scan rather than searching for braces keeps "\{", "\}" and braces inside
        // binary data out of the count. The first error inside the group is the one kept.
        const RtfToken inner = Scan();
        if (inner.error && !t.error) t.error = inner.error;
        if (inner.kind == RtfTokenKind::End) break;
        if (inner.kind == RtfTokenKind::GroupOpen) ++depth;
        if (inner.kind == RtfTokenKind::GroupClose) --depth;
    }
    t.end = pos_;
    return t;
}

RtfToken RtfLexer::Next() {
    RtfToken t = Scan();
    switch (t.kind) {
    case RtfTokenKind::GroupOpen: {
        fallbackLeft_ = 0;
        std::string_view name;
        // Returns before the push below, because SkipGroup also consumes the closing brace and no
        // GroupClose will come to pop the entry.
        if (SkipsGroupAt(t.end, name)) return SkipGroup(t, name);
        uc_.push_back(uc_.back());
        return t;
    }
    case RtfTokenKind::GroupClose:
        fallbackLeft_ = 0;
        // The bottom entry stays, so a surplus "}" cannot empty the stack that `uc_.back()` relies
        // on.
        if (uc_.size() > 1) uc_.pop_back();
        return t;
    case RtfTokenKind::Binary:
    case RtfTokenKind::End:
    case RtfTokenKind::SkippedGroup:
        return t;
    case RtfTokenKind::ControlWord:
        if (t.name == "bin") return t; // neither it nor its data stands in for a character
        break;
    case RtfTokenKind::ControlSymbol:
    case RtfTokenKind::HexChar:
    case RtfTokenKind::Text:
        break;
    }
    if (fallbackLeft_ > 0) {
        --fallbackLeft_;
        t.fallback = true;
        return t;
    }
    if (t.kind == RtfTokenKind::ControlWord && t.hasParam) {
        if (t.name == "uc") {
            uc_.back() = static_cast<int>(std::clamp<int64_t>(t.param, 0, kMaxRtfFallbackCount));
        } else if (t.name == "u") {
            fallbackLeft_ = uc_.back();
        }
    }
    return t;
}
