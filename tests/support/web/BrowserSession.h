#pragma once
// A respondent's browser for the survey tests: headless Chromium driven
// through WebDriver by browser_driver.py (beside this file), one command at a
// time. Start one per suite; the browser ends when the object goes.

#include <string>

class BrowserSession {
public:
    // False with the reason when Chromium, its driver or Python's selenium is
    // missing.
    static bool Available(std::string& why);
    BrowserSession();
    ~BrowserSession();
    BrowserSession(const BrowserSession&) = delete;
    BrowserSession& operator=(const BrowserSession&) = delete;

    // Whether the browser runs; otherwise why not.
    bool Started() const { return started_; }
    const std::string& Why() const { return why_; }

    // Each returns false (with the reason in Error()) when the command failed.
    bool Open(const std::string& url);
    bool Type(const std::string& name, const std::string& text);
    bool Choose(const std::string& name, const std::string& value);
    bool Select(const std::string& name, const std::string& text);
    bool Submit();
    // The text of an alert that opens within `seconds` (accepted), or "" when none.
    std::string Alert(double seconds = 2);
    std::string Source();
    std::string Url();
    // The result of a script, as text ("" for none).
    std::string Script(const std::string& js);
    bool WaitForText(const std::string& text, double seconds = 10);
    // Forgets the cookies of the open page's site: the next answers come
    // from a new respondent.
    bool ClearCookies();
    const std::string& Error() const { return error_; }

private:
    // Sends a command (a JSON object) and reads its answer; the result as text.
    bool Command(const std::string& json, std::string* result = nullptr);
    bool ReadAnswer(std::string* result);

    int pid_ = -1;
    int toDriver_ = -1;
    void* fromDriver_ = nullptr; // FILE*
    bool started_ = false;
    std::string why_, error_;
};

// A text as a JSON string (quotes included).
std::string JsonString(const std::string& text);
