// The survey's server script and login script under a real web server with
// CGI: answers stored whole under a lock, configuration posted by the page
// ignored, piped answers escaped, repeat answers controlled, logins checked
// against a file of hashes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/SafeFile.h"
#include "support/TempDir.h"
#include "support/web/LocalWebServer.h"
#include "websurvey/generator/server/EntryPages.h"
#include "websurvey/generator/server/ServerScript.h"
#include "websurvey/script/SurveyPasswords.h"
#include "websurvey/script/SurveySettings.h"

namespace {

namespace fs = std::filesystem;
using Fields = std::vector<std::pair<std::string, std::string>>;

class ServerScriptWeb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!LocalWebServer::Available(why)) {
            skipReason_ = why;
            return;
        }
        folder_ = std::make_unique<TempDir>();
        server_ = std::make_unique<LocalWebServer>(folder_->Path());
        if (!server_->Started()) skipReason_ = "lighttpd did not start (see " + server_->ErrorLog() + ")";
    }
    static void TearDownTestSuite() {
        server_.reset();
        folder_.reset();
    }
    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    }

    // A survey "name" served from www/name/ whose script is cgi-bin/name.pl
    // and whose responses go to data/ beside www/, outside the document root.
    struct Survey {
        std::string name, url, script, pages, responses;
    };
    static Survey Install(const std::string& name, SurveySettings s = {}, ServerScriptValues v = {}) {
        Survey survey;
        survey.name = name;
        survey.url = server_->Url("/" + name + "/");
        survey.script = server_->Url("/cgi-bin/" + name + ".pl");
        survey.pages = server_->DocumentRoot() + "/" + name;
        fs::create_directories(survey.pages);
        s.HTML_Perl = "/usr/bin/perl";
        s.WebDomain = "127.0.0.1";
        s.HTML_WebFolderURL = survey.url;
        if (s.HTML_Method.empty()) s.HTML_Method = "file";
        v.StudyName = name;
        v.PageBaseName = name;
        v.InternetExtension = ".txt";
        v.CookieName = "Orvalis_" + name;
        if (v.ServerStorageFolder.empty()) v.ServerStorageFolder = "../../data/";
        v.PageFolder = ServerPageFolder("www", "www/cgi-bin", survey.url, server_->Url("/"));
        if (v.ThankYouPageNumber == 0) v.ThankYouPageNumber = 3;
        if (v.RecipientAddress.empty()) v.RecipientAddress = "owner@example.org";
        const FileResult written = WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/orvalis12.pl",
                                                   server_->CgiFolder() + "/" + name + ".pl", s, v);
        EXPECT_TRUE(written.Ok) << written.Message;
        survey.responses = Storage() + "/" + name + ".txt";
        // Pages: 2 pipes answers of page 1, 3 thanks.
        WritePage(survey, 2,
                  "<p>You said (*Q1*) and (*Q3*).</p>\r\n"
                  "<input type=\"hidden\" name=\"Q3_pipe\" value=\"^^1=Disagree^^2=Agree^^\">\r\n"
                  "<input type=\"text\" name=\"Q2\" value=\"(*Q1*)\">\r\n<img src=\"./././blue.gif\">\r\n");
        WritePage(survey, 3, "<p>Thank you for your answers.</p>\r\n");
        return survey;
    }
    // The login script (password type 1) of survey "name" as
    // cgi-bin/name_login.pl, for pages at folderUrl; its member file and
    // logs go where v says (data/ beside www/ when it says nothing), under
    // v's key or a new one. Returns the script's address.
    static std::string InstallLogin(const std::string& name, const std::string& folderUrl,
                                    SurveySettings s = {}, ServerScriptValues v = {}) {
        s.HTML_Perl = "/usr/bin/perl";
        s.WebDomain = "127.0.0.1";
        s.HTML_WebFolderURL = folderUrl;
        s.HTML_PasswordType = 1;
        v.StudyName = v.PageBaseName = name;
        v.InternetExtension = ".txt";
        if (v.ServerStorageFolder.empty()) v.ServerStorageFolder = "../../data/";
        if (v.LoginKey.empty()) v.LoginKey = NewLoginKey();
        const FileResult written = WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/password.pl",
                                                   server_->CgiFolder() + "/" + name + "_login.pl", s, v);
        EXPECT_TRUE(written.Ok) << written.Message;
        return server_->Url("/cgi-bin/" + name + "_login.pl");
    }
    static void WritePage(const Survey& survey, int n, const std::string& body) {
        const std::string page = "<html>\r\n<head>\r\n<title>" + survey.name +
                                 "</title>\r\n</head>\r\n<body>\r\n"
                                 "<form name=\"OrvalisForm\" action=\"" +
                                 survey.script + "\" method=\"POST\">\r\n" +
                                 "<input type=\"hidden\" name=\"currentpage\" value=\"" + std::to_string(n) +
                                 "\">\r\n<!-- Orvalis for Windows -->\r\n" + body +
                                 "</form>\r\n</body>\r\n</html>\r\n";
        ASSERT_TRUE(
            ReplaceFile(survey.pages + "/" + survey.name + "_" + std::to_string(n) + ".htm", page).Ok);
    }
    // The storage folder of the surveys, outside the document root.
    static std::string Storage() { return folder_->Path() + "/data"; }
    // A post of `fields` from survey's page 1, from the loopback address
    // `from` (empty: the usual one).
    static HttpReply Post(const Survey& survey, const Fields& fields, std::vector<std::string> headers = {},
                          const std::string& from = {}) {
        headers.push_back("Referer: " + survey.url + survey.name + "_1.htm");
        return HttpRequest(survey.script, FormBody(fields), headers, true, from);
    }
    static Fields PageOne(const std::string& q1, const Survey& survey) {
        return {{"directory", "./"},
                {"method", "file"},
                {"recipient", "owner@example.org"},
                {"studyname", survey.name},
                {"basename", survey.name},
                {"nexturl", survey.url + survey.name + "_2.htm"},
                {"currentpage", "1"},
                {"thankyoupage", "3"},
                {"cache", "0"},
                {"FileExt", ".txt"},
                {"cookiecontrol", "0"},
                {"IPControl", "0"},
                {"retain", "/Q1/"},
                {"Q1", q1},
                {"Q3", "2"},
                {"button", "Continue"}};
    }
    static std::string Read(const std::string& path) {
        std::string text;
        ReadWholeFile(path, text);
        return text;
    }
    // The entries of a response file: each begins with a line that begins
    // with "Orvalis_ID".
    static std::vector<std::string> Entries(const std::string& text) {
        std::vector<std::string> entries;
        size_t at = text.rfind("Orvalis_ID", 0) == 0 ? 0 : std::string::npos;
        if (at == std::string::npos && text.find("\r\nOrvalis_ID") != std::string::npos)
            at = text.find("\r\nOrvalis_ID") + 2;
        while (at != std::string::npos) {
            size_t next = text.find("\r\nOrvalis_ID", at);
            if (next != std::string::npos) next += 2;
            entries.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
            at = next;
        }
        return entries;
    }
    static void Set(Fields& fields, const std::string& name, const std::string& value) {
        for (auto& field : fields)
            if (field.first == name) field.second = value;
    }
    static std::string Field(const std::string& entry, const std::string& name) {
        const size_t at = entry.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "(none)";
        const size_t start = at + name.size() + 4;
        return entry.substr(start, entry.find("\r\n", start) - start);
    }
    static std::set<std::string> FilesUnder(const std::string& folder) {
        std::set<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file()) files.insert(e.path().string());
        return files;
    }

    // A survey "name" with a login, published as the upload does it: its
    // pages (the login page and the start page) in www/name/, its login
    // script as cgi-bin/name_login.pl, its password file, made by the
    // generator (from `members` for a member file), in the storage folder.
    // Returns the login script's address.
    static std::string InstallLogin(const std::string& name, SurveySettings s,
                                    const std::string& members = {}) {
        TempDir project;
        const std::string pages = server_->DocumentRoot() + "/" + name;
        fs::create_directories(pages);
        s.HTML_Perl = "/usr/bin/perl";
        s.WebDomain = "127.0.0.1";
        s.HTML_WebFolderURL = server_->Url("/" + name + "/");
        s.HTML_CGI_Bin = server_->Url("/cgi-bin/" + name + ".pl");
        if (s.HTML_FailText.empty()) s.HTML_FailText = "That password is not known.";
        if (s.HTML_PasswordType == 2) {
            project.Write("members.txt", members);
            s.HTML_PasswordFile = "members.txt";
        }
        EntryPageValues e;
        e.ProgramFolder = ORVALIS_SHARE_DIR;
        e.ProjectPath = project.Path();
        e.OutputFolder = pages;
        e.PageBaseName = e.StudyName = name;
        e.InternetExtension = ".txt";
        e.ServerRootFolder = "www";
        e.ServerScriptFolder = "www/cgi-bin/";
        e.SiteRootURL = server_->Url("/");
        e.ThankYouPageNumber = 3;
        ServerScriptValues v;
        v.StudyName = v.PageBaseName = name;
        v.InternetExtension = ".txt";
        v.CookieName = "Orvalis_" + name;
        v.ServerStorageFolder = "../../data/";
        v.PageFolder = ServerPageFolder("www", "www/cgi-bin", s.HTML_WebFolderURL, e.SiteRootURL);
        v.LoginKey = NewLoginKey();
        EXPECT_TRUE(WriteLoaderPage(s, e).Ok);
        const LoginFilesResult written = WriteLoginFiles(s, e, v);
        EXPECT_TRUE(written.result.Ok) << written.result.Message;
        EXPECT_TRUE(written.warning.empty()) << written.warning;
        fs::copy_file(project.File("password.pl"), server_->CgiFolder() + "/" + name + "_login.pl",
                      fs::copy_options::overwrite_existing);
        fs::create_directories(Storage());
        if (fs::exists(project.File(name + ".text")))
            fs::copy_file(project.File(name + ".text"), Storage() + "/" + name + ".text",
                          fs::copy_options::overwrite_existing);
        return server_->Url("/cgi-bin/" + name + "_login.pl");
    }
    // A survey `name` whose login takes one password, "right".
    static void InstallPasswordLogin(const std::string& name) {
        SurveySettings s;
        s.HTML_PasswordType = 1;
        s.HTML_Password = "right";
        InstallLogin(name, s);
    }
    // A try at the login of survey `name` with this password, from the
    // loopback address `from` (empty: the usual one).
    static HttpReply LogIn(const std::string& name, const std::string& password,
                           const std::string& from = {}) {
        return HttpRequest(server_->Url("/cgi-bin/" + name + "_login.pl"), FormBody({{"password", password}}),
                           {"Referer: " + server_->Url("/" + name + "/" + name + ".htm")}, true, from);
    }
    static bool LoggedIn(const HttpReply& r) {
        return r.status == 200 && r.body.find("name=\"login_token\"") != std::string::npos;
    }
    static bool Busy(const HttpReply& r) {
        return r.status == 403 &&
               r.body.find("Too many wrong passwords are being tried for this survey just now. "
                           "Please try again in a few minutes.") != std::string::npos;
    }
    static bool Wrong(const HttpReply& r) {
        return r.status == 200 && r.body.find("That password is not known.") != std::string::npos;
    }
    // A try at the login of survey `name` from any `address` (IPv6 too): the
    // request comes through the server's trusted proxy, which names it.
    static HttpReply LogInAs(const std::string& name, const std::string& password,
                             const std::string& address) {
        return HttpRequest(
            server_->Url("/cgi-bin/" + name + "_login.pl"), FormBody({{"password", password}}),
            {"Referer: " + server_->Url("/" + name + "/" + name + ".htm"), "X-Forwarded-For: " + address},
            true, LocalWebServer::kProxyAddress);
    }
    // The clock that installed scripts go by, kept by the test: a script's
    // time() reads it from a file, and its sleep() waits until the clock has
    // reached the time it sleeps to, noting meanwhile that it waits (a file
    // "asleep.<pid>" holding that time). So a test moves the server's clock
    // second by second, and before each move waits until every try it sent
    // is answered or waits for a later second: what the scripts do follows
    // the clock however slow the machine is.
    class ScriptClock {
    public:
        explicit ScriptClock(long start) { Set(start); }
        void Install(const std::string& script) const {
            std::string text = Read(script);
            const std::string clock =
                "BEGIN {\n"
                "    my ($clock, $marks) = ('" +
                folder_.File("now") + "', '" + folder_.Path() +
                "');\n"
                "    my $now = sub { open(my $in, '<', $clock) or die \"no clock: $!\"; my $t = <$in>; "
                "return $t + 0; };\n"
                "    *CORE::GLOBAL::time = sub () { return $now->(); };\n"
                "    *CORE::GLOBAL::sleep = sub (;$) {\n"
                "        my $until = $now->() + ($_[0] // 0);\n"
                "        my $mark = \"$marks/asleep.$$\";\n"
                "        open(my $out, '>', \"$mark.new\") or die; print $out $until; close $out;\n"
                "        rename(\"$mark.new\", $mark) or die;\n"
                "        select(undef, undef, undef, 0.02) while $now->() < $until;\n"
                "        unlink $mark;\n"
                "        return $_[0] // 0;\n"
                "    };\n"
                "}\n";
            const size_t line = text.find('\n');
            ASSERT_NE(line, std::string::npos);
            text.insert(line + 1, clock);
            ASSERT_TRUE(ReplaceFile(script, text).Ok);
        }
        long Now() const { return now_; }
        void Set(long t) {
            now_ = t;
            const std::string file = folder_.File("now");
            {
                std::ofstream out(file + ".new");
                out << t;
            }
            std::rename((file + ".new").c_str(), file.c_str());
        }
        // How many scripts wait for a time after now.
        int Waiting() const {
            int n = 0;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(folder_.Path(), ec)) {
                const std::string name = e.path().filename().string();
                if (name.rfind("asleep.", 0) != 0 || name.find(".new") != std::string::npos) continue;
                std::ifstream in(e.path());
                long until = 0;
                if (in >> until && until > now_) ++n;
            }
            return n;
        }

    private:
        TempDir folder_;
        std::atomic<long> now_{0};
    };
    // A setting of an installed script ("my $Name = value;") changed.
    static void ChangeSetting(const std::string& script, const std::string& name, const std::string& value) {
        std::string text = Read(script);
        const std::string line = "my $" + name + " = ";
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << name;
        const size_t end = text.find(';', at);
        text.replace(at + line.size(), end - at - line.size(), value);
        ASSERT_TRUE(ReplaceFile(script, text).Ok);
    }
    // Output of a Perl program run with `args`.
    static std::string RunPerl(const std::string& program, const std::vector<std::string>& args) {
        std::string command = "/usr/bin/perl -MSDBM_File -MFcntl -e '" + program + "'";
        for (const std::string& a : args)
            command += " '" + a + "'";
        std::string output;
        FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) return output;
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            output.append(buffer, got);
        pclose(p);
        return output;
    }
    // The records of an index of the storage folder ("<name>.dir/.pag").
    static std::map<std::string, std::string> IndexRecords(const std::string& index) {
        std::map<std::string, std::string> records;
        const std::string text = RunPerl("tie(my %h, q(SDBM_File), $ARGV[0], O_RDONLY, 0) or exit; "
                                         "print qq($_\\t$h{$_}\\n) for keys %h",
                                         {index});
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            const size_t tab = line.find('\t');
            if (tab != std::string::npos) records[line.substr(0, tab)] = line.substr(tab + 1);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return records;
    }
    static void SetIndexRecord(const std::string& index, const std::string& key, const std::string& value) {
        RunPerl("tie(my %h, q(SDBM_File), $ARGV[0], O_RDWR, 0640) or die; $h{$ARGV[1]} = $ARGV[2]",
                {index, key, value});
    }
    // A run of a script as a CGI server runs it: in its folder, with the
    // CGI variables `env` (PATH added) and `body` as its input. Returns its
    // output and the processor time it took (user and system), which a
    // machine busy with other work changes far less than the time passed.
    struct ScriptRun {
        std::string output;
        double cpu = 0;
    };
    static ScriptRun RunAsCgi(const std::string& script, std::vector<std::string> env,
                              const std::string& body) {
        ScriptRun run;
        TempDir scratch;
        scratch.Write("body", body);
        env.push_back("PATH=/usr/bin:/bin");
        env.push_back("REQUEST_METHOD=POST");
        env.push_back("CONTENT_LENGTH=" + std::to_string(body.size()));
        env.push_back("SCRIPT_FILENAME=" + script);
        const std::string folder = fs::path(script).parent_path().string();
        const std::string input = scratch.File("body");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string perl = "/usr/bin/perl", file = script;
        char* argv[] = {perl.data(), file.data(), nullptr};
        int out[2];
        if (pipe(out) != 0) return run;
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open(input.c_str(), O_RDONLY);
            if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0 ||
                chdir(folder.c_str()) != 0)
                _exit(127);
            close(out[0]);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        close(out[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = read(out[0], buffer, sizeof buffer)) > 0)
            run.output.append(buffer, static_cast<size_t>(got));
        close(out[0]);
        int status = 0;
        struct rusage usage {};
        if (pid > 0 && wait4(pid, &status, 0, &usage) == pid)
            run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return run;
    }
    // Kills (SIGKILL) the runs of the script whose file name is `script`;
    // returns how many there were.
    static int KillScript(const std::string& script) {
        int stopped = 0;
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string pid = e.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string command = Read(e.path().string() + "/cmdline");
            // The server runs "/usr/bin/perl" with the script's path (or name).
            if (command.rfind("/usr/bin/perl", 0) == 0 && command.find(script) != std::string::npos &&
                kill(std::stoi(pid), SIGKILL) == 0)
                ++stopped;
        }
        return stopped;
    }
    // The median of the values.
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }

    static inline std::unique_ptr<TempDir> folder_;
    static inline std::unique_ptr<LocalWebServer> server_;
    static inline std::string skipReason_;
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The value of a hidden field of a served page ("" when there is none).
std::string Hidden(const std::string& page, const std::string& name) {
    const std::string mark = "name=\"" + name + "\" value=\"";
    const size_t at = page.find(mark);
    return at == std::string::npos
               ? std::string()
               : page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
}

// An older script's address log: `count` finished IPv6 addresses, then
// 127.0.0.9 started and 127.0.0.8 finished.
std::string AddressLog(int count) {
    std::string log;
    for (int i = 0; i < count; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "2001:db8::%x:%x\tID%07d\tfinished\r\n", i >> 16, i & 0xFFFF, i);
        log += line;
    }
    return log + "127.0.0.9\tOLDSTART\tstarted\r\n127.0.0.8\r\n";
}

} // namespace

TEST_F(ServerScriptWeb, StoresThePageAndServesTheNextWithAnswersPipedAndEscaped) {
    const Survey survey = Install("pipes");
    const HttpReply reply = Post(survey, PageOne("<script>alert('x')</script> & \"more\"", survey));
    ASSERT_EQ(reply.status, 200) << reply.error << reply.body;
    // The answer comes back as text, never as markup, in element text and in
    // the text box's value alike; a code is shown by its label.
    EXPECT_TRUE(Has(reply.body,
                    "You said &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;more&quot; "
                    "and Agree."))
        << reply.body;
    EXPECT_FALSE(Has(reply.body, "<script>alert"));
    EXPECT_TRUE(Has(reply.body, "name=\"Q2\" value=\"&lt;script&gt;"));
    // Carried along: the respondent's ID and the retained answer.
    EXPECT_TRUE(Has(reply.body, "<input type=\"hidden\" name=\"Respondent_ID\" value=\""));
    EXPECT_TRUE(Has(reply.body, "<input type=\"hidden\" name=\"Q1\" value=\"&lt;script&gt;"));
    // Files the page refers to come from the survey's folder.
    EXPECT_TRUE(Has(reply.body, "<img src=\"" + survey.url + "blue.gif\">"));

    const std::vector<std::string> entries = Entries(Read(survey.responses));
    ASSERT_EQ(entries.size(), 1u);
    const std::string& e = entries[0];
    EXPECT_EQ(e.rfind("Orvalis_ID 127.0.0.1\r\nRespondent_ID: ", 0), 0u) << e;
    EXPECT_EQ(Field(e, "Respondent_ID").size(), 15u);
    EXPECT_EQ(Field(e, "Page_Number"), "1");
    EXPECT_NE(Field(e, "Date_Time").find(", 20"), std::string::npos);
    EXPECT_EQ(Field(e, "Q1"), "<script>alert('x')</script> & \"more\"");
    EXPECT_EQ(Field(e, "Q3"), "2");
    // Page controls are not answers.
    for (const char* control : {"directory", "recipient", "nexturl", "retain", "button", "FileExt"})
        EXPECT_EQ(Field(e, control), "(none)") << control;
}

TEST_F(ServerScriptWeb, TwoHundredResponsesFromTwentyClientsAreStoredWhole) {
    const Survey survey = Install("load");
    const int clients = 20, each = 10;
    const std::string filler(2000, 'x');
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < each; ++i) {
                Fields fields = PageOne("client" + std::to_string(c) + "-" + std::to_string(i), survey);
                Set(fields, "nexturl", survey.url + survey.name + "_3.htm");
                fields.push_back({"Q2", filler + std::to_string(c)});
                const HttpReply r = Post(survey, fields);
                if (r.status != 200 || !Has(r.body, "Thank you for your answers.")) ++failures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("200 responses from 20 clients in %.2f s\n", seconds);
    EXPECT_EQ(failures.load(), 0);

    const std::vector<std::string> entries = Entries(Read(survey.responses));
    ASSERT_EQ(entries.size(), static_cast<size_t>(clients * each));
    std::set<std::string> answers, ids;
    for (const std::string& e : entries) {
        const std::string q1 = Field(e, "Q1");
        answers.insert(q1);
        ids.insert(Field(e, "Respondent_ID"));
        // Whole: every line of the entry, in order, and nothing of another.
        const std::string client = q1.substr(6, q1.find('-') - 6);
        EXPECT_EQ(Field(e, "Q2"), filler + client);
        EXPECT_EQ(Field(e, "Q3"), "2");
        EXPECT_EQ(e.substr(e.size() - 4), "\r\n\r\n");
    }
    EXPECT_EQ(answers.size(), static_cast<size_t>(clients * each));
    EXPECT_EQ(ids.size(), static_cast<size_t>(clients * each));
}

TEST_F(ServerScriptWeb, ForgedStoragePathAndExtensionAreIgnored) {
    const Survey survey = Install("forged");
    std::set<std::string> before = FilesUnder(folder_->Path());
    before.erase(server_->ErrorLog());
    const Fields forgeries[] = {
        {{"directory", "../"}, {"FileExt", ".pl"}, {"studyname", "forged"}},
        {{"directory", "/tmp/"}, {"FileExt", ".htm"}, {"studyname", "../www/forged/x"}},
        {{"directory", "../../www/"}, {"FileExt", ".txt"}, {"studyname", "owned"}, {"basename", "../owned"}},
    };
    int n = 0;
    for (const Fields& forged : forgeries) {
        Fields fields = PageOne("answer" + std::to_string(++n), survey);
        fields.insert(fields.begin(), forged.begin(), forged.end());
        const HttpReply r = Post(survey, fields);
        EXPECT_EQ(r.status, 200) << r.body;
    }
    std::set<std::string> after = FilesUnder(folder_->Path());
    after.erase(survey.responses);
    after.erase(server_->ErrorLog());
    EXPECT_EQ(after, before);
    const std::vector<std::string> entries = Entries(Read(survey.responses));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(Field(entries[2], "Q1"), "answer3");
}

TEST_F(ServerScriptWeb, NextUrlIsFollowedOnlyInsideTheSurveyFolder) {
    const Survey survey = Install("branch");
    struct Case {
        std::string nexturl, expected;
    };
    const Case cases[] = {
        {survey.url + "branch_3.htm", "Thank you for your answers."}, // a branch inside the survey
        {"http://evil.example/branch_3.htm", "You said"},             // another site: the next page
        {survey.url + "../cgi-bin/data/branch.txt", "You said"},      // out of the folder
        {survey.url + "..%2Fcgi-bin%2Fbranch.pl", "You said"},
        {"javascript:alert(1)", "You said"},
    };
    for (const Case& c : cases) {
        Fields fields = PageOne("x", survey);
        Set(fields, "nexturl", c.nexturl);
        const HttpReply r = Post(survey, fields);
        EXPECT_EQ(r.status, 200) << c.nexturl;
        EXPECT_TRUE(Has(r.body, c.expected)) << c.nexturl << "\n" << r.body;
        EXPECT_FALSE(Has(r.headers, "evil.example")) << c.nexturl;
    }
}

TEST_F(ServerScriptWeb, ForgedRecipientGetsNoMail) {
    const std::string mailLog = folder_->Path() + "/mail.log";
    const std::string fakeMailer = folder_->Path() + "/fake-sendmail";
    ASSERT_TRUE(ReplaceFile(fakeMailer, "#!/usr/bin/perl\nopen(my $o, '>>', '" + mailLog +
                                            "') or die;\nprint $o \"ARGS: @ARGV\\n\";\nprint $o <STDIN>;\n"
                                            "print $o \"----\\n\";\n")
                    .Ok);
    chmod(fakeMailer.c_str(), 0755);
    SurveySettings s;
    s.HTML_Method = "both";
    s.HTML_MailProgram = fakeMailer;
    ServerScriptValues v;
    v.RecipientAddress = "owner@example.org";
    const Survey survey = Install("mailed", s, v);
    Fields fields = PageOne("hello", survey);
    fields.insert(fields.begin(), {"recipient", "attacker@evil.example"});
    fields.push_back({"recipient", "victim@evil.example"});
    const HttpReply r = Post(survey, fields);
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string mail = Read(mailLog);
    EXPECT_TRUE(Has(mail, "To: owner@example.org\n")) << mail;
    EXPECT_TRUE(Has(mail, "Q1: hello"));
    EXPECT_FALSE(Has(mail, "evil.example"));
    EXPECT_EQ(Entries(Read(survey.responses)).size(), 1u);
}

TEST_F(ServerScriptWeb, OtherSitesAndUnknownFieldsAreRefused) {
    SurveySettings s;
    ServerScriptValues v;
    v.FieldNames = {"Q1", "Q3"};
    const Survey survey = Install("strict", s, v);
    Fields fields = PageOne("kept", survey);
    fields.push_back({"Injected", "x"});
    fields.push_back({"Bad\r\nOrvalis_ID 1.2.3.4", "y"});
    fields.push_back({"Q3", "line one\r\nOrvalis_ID 6.6.6.6"});
    // From another site.
    HttpReply r = HttpRequest(survey.script, FormBody(fields), {"Referer: http://evil.example/form.htm"});
    EXPECT_EQ(r.status, 403);
    EXPECT_FALSE(fs::exists(survey.responses));
    // From the survey's page: only codebook fields, each on one line.
    r = Post(survey, fields);
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string stored = Read(survey.responses);
    const std::vector<std::string> entries = Entries(stored);
    ASSERT_EQ(entries.size(), 1u) << stored;
    EXPECT_EQ(Field(entries[0], "Q1"), "kept");
    EXPECT_FALSE(Has(stored, "Injected"));
    EXPECT_FALSE(Has(stored, "1.2.3.4"));
    EXPECT_TRUE(Has(stored, "\r\nQ3: line one Orvalis_ID 6.6.6.6\r\n"));
    // A GET is not a page being sent.
    EXPECT_EQ(HttpRequest(survey.script, {}, {}, false).status, 403);
}

TEST_F(ServerScriptWeb, AddressControlRefusesASecondRespondentUntilTheCutterClearsIt) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.ThankYouPageNumber = 3;
    v.LoginKey = NewLoginKey();
    v.CutterKey = NewLoginKey();
    const Survey survey = Install("once", s, v);
    HttpReply r = Post(survey, PageOne("first", survey));
    ASSERT_EQ(r.status, 200) << r.body;
    Fields finish = PageOne("first", survey);
    Set(finish, "nexturl", survey.url + "once_3.htm");
    finish.insert(finish.end(), {{"Respondent_ID", Hidden(r.body, "Respondent_ID")},
                                 {"login_token", Hidden(r.body, "login_token")}});
    r = Post(survey, finish);
    ASSERT_TRUE(Has(r.body, "Thank you for your answers.")) << r.body;
    // The address has finished: a new respondent from it is refused, and a
    // forged "IPControl" does not switch the control off.
    Fields again = PageOne("second", survey);
    again.insert(again.begin(), {"IPControl", "0"});
    r = Post(survey, again);
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(Has(r.body, "already been completed"));
    EXPECT_EQ(Entries(Read(survey.responses)).size(), 2u);
    // The cutter page clears the address.
    r = Post(survey, {{"cutter", v.CutterKey}});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(Has(r.body, "Your IP address has been removed."));
    r = Post(survey, PageOne("third", survey));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(Entries(Read(survey.responses)).size(), 3u);
}

TEST_F(ServerScriptWeb, LoginChecksThePasswordFileOfHashes) {
    TempDir project;
    const std::string pages = server_->DocumentRoot() + "/club";
    fs::create_directories(pages);
    project.Write("members.txt", "ID\tPassword\tName\r\nM001\tred42\tAnn\r\nM002\tblue7\tBob\r\n");
    SurveySettings s;
    s.HTML_Perl = "/usr/bin/perl";
    s.WebDomain = "127.0.0.1";
    s.HTML_WebFolderURL = server_->Url("/club/");
    s.HTML_CGI_Bin = server_->Url("/cgi-bin/club.pl");
    s.HTML_PasswordType = 2;
    s.HTML_PasswordFile = "members.txt";
    s.HTML_PasswordField = "Password";
    s.HTML_IDField = "ID";
    s.HTML_Log = 3;
    s.HTML_FailText = "That password is not known.";
    s.HTML_FailButtonText = "Try again";
    s.HTML_LoginText = "Members";
    s.HTML_LoginButtonText = "Log in";
    EntryPageValues e;
    e.ProgramFolder = ORVALIS_SHARE_DIR;
    e.ProjectPath = project.Path();
    e.OutputFolder = pages;
    e.PageBaseName = "club";
    e.StudyName = "club";
    e.InternetExtension = ".txt";
    e.ServerRootFolder = "www";
    e.ServerScriptFolder = "www/cgi-bin/";
    e.SiteRootURL = server_->Url("/");
    e.ThankYouPageNumber = 3;
    ServerScriptValues v;
    v.StudyName = "club";
    v.PageBaseName = "club";
    v.InternetExtension = ".txt";
    v.CookieName = "Orvalis_club";
    v.ServerStorageFolder = "../../data/";
    v.PageFolder = ServerPageFolder("www", "www/cgi-bin", s.HTML_WebFolderURL, e.SiteRootURL);
    v.LoginKey = NewLoginKey();
    ASSERT_TRUE(WriteLoaderPage(s, e).Ok);
    const LoginFilesResult written = WriteLoginFiles(s, e, v);
    ASSERT_TRUE(written.result.Ok) << written.result.Message;
    ASSERT_TRUE(written.warning.empty()) << written.warning;
    // Published as the upload does it: pages in the survey folder, the
    // scripts in the script folder, the password file in the storage folder.
    fs::copy_file(project.File("password.pl"), server_->CgiFolder() + "/password.pl",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(Storage());
    fs::copy_file(project.File("club.text"), Storage() + "/club.text", fs::copy_options::overwrite_existing);
    const std::string login = Read(pages + "/club.htm");
    EXPECT_TRUE(Has(login, "action=\"" + server_->Url("/cgi-bin/password.pl") + "\"")) << login;
    EXPECT_FALSE(Has(Read(Storage() + "/club.text"), "red42"));

    const std::vector<std::string> referer{"Referer: " + server_->Url("/club/club.htm")};
    const std::string address = server_->Url("/cgi-bin/password.pl");
    HttpReply r = HttpRequest(address, FormBody({{"password", "blue7"}}), referer);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(Has(r.body, "var submit_method = \"1\";")) << r.body;
    EXPECT_TRUE(Has(r.body, "<input type=\"hidden\" name=\"Respondent_ID\" value=\"M002\">"));

    for (const char* wrong : {"blue", "BLUE7", "", "red42\tAnn"}) {
        r = HttpRequest(address, FormBody({{"password", wrong}}), referer);
        EXPECT_EQ(r.status, 200) << wrong;
        EXPECT_TRUE(Has(r.body, "That password is not known.")) << wrong;
        EXPECT_FALSE(Has(r.body, "submit_method")) << wrong;
    }
    // The posted page settings do not change the method.
    r = HttpRequest(address, FormBody({{"HTML_PasswordType", "0"}, {"password", "nothing"}}), referer);
    EXPECT_TRUE(Has(r.body, "That password is not known."));
    const std::string log = Read(Storage() + "/club_login.log");
    EXPECT_TRUE(Has(log, "Valid login")) << log;
    EXPECT_TRUE(Has(log, "Invalid login"));
    EXPECT_FALSE(Has(log, "blue"));
    EXPECT_FALSE(Has(log, "BLUE7"));
}

// A survey with a password: the server script stores and serves nothing
// unless the post carries the respondent ID the login gave with its token.
TEST_F(ServerScriptWeb, AnswersAreStoredOnlyAfterTheLogin) {
    SurveySettings s;
    s.HTML_PasswordType = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    ASSERT_EQ(v.LoginKey.size(), 64u);
    const Survey gate = Install("gate", s, v);
    // The login script of the same survey, its password file of one hash
    // and a start page that hands the login on.
    s.HTML_Perl = "/usr/bin/perl";
    s.WebDomain = "127.0.0.1";
    s.HTML_WebFolderURL = gate.url;
    v.StudyName = v.PageBaseName = "gate";
    v.InternetExtension = ".txt";
    v.ServerStorageFolder = "../../data/";
    v.PageFolder = ServerPageFolder("www", "www/cgi-bin", gate.url, server_->Url("/"));
    const FileResult login = WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/password.pl",
                                             server_->CgiFolder() + "/password.pl", s, v);
    ASSERT_TRUE(login.Ok) << login.Message;
    fs::create_directories(Storage());
    ASSERT_TRUE(ReplaceFile(Storage() + "/gate.text", HashSurveyPassword("open sesame") + "\r\n").Ok);
    ASSERT_TRUE(
        ReplaceFile(gate.pages + "/gate_start.htm",
                    "<html><script>var submit_method = \"0\";</script><body>\r\n<form name=\"OrvalisForm\" "
                    "action=\"" +
                        gate.script +
                        "\" method=\"POST\">\r\n<!-- Orvalis for Windows -->\r\n</form></body></html>\r\n")
            .Ok);

    const HttpReply started =
        HttpRequest(server_->Url("/cgi-bin/password.pl"), FormBody({{"password", "open sesame"}}),
                    {"Referer: " + gate.url + "gate.htm"});
    ASSERT_EQ(started.status, 200) << started.body;
    auto hidden = [](const std::string& page, const std::string& name) {
        const std::string mark = "name=\"" + name + "\" value=\"";
        const size_t at = page.find(mark);
        return at == std::string::npos
                   ? std::string()
                   : page.substr(at + mark.size(), page.find('"', at + mark.size()) - at - mark.size());
    };
    const std::string id = hidden(started.body, "Respondent_ID"), token = hidden(started.body, "login_token");
    ASSERT_EQ(id.size(), 15u) << started.body;
    ASSERT_EQ(token.size(), 64u) << started.body;
    EXPECT_NE(token, v.LoginKey);

    // A second survey made with no key lets nobody in, whatever is posted.
    const Survey keyless = Install("keyless", s, ServerScriptValues{});
    const struct {
        const char* what;
        const Survey& survey;
        Fields extra;
    } refused[] = {
        {"no login", gate, {}},
        {"an ID without a token", gate, {{"Respondent_ID", id}}},
        {"a made-up token", gate, {{"Respondent_ID", id}, {"login_token", std::string(64, '0')}}},
        {"another ID with the login's token", gate, {{"Respondent_ID", "M999"}, {"login_token", token}}},
        {"a survey without its key", keyless, {{"Respondent_ID", id}, {"login_token", token}}},
    };
    for (const auto& c : refused) {
        Fields fields = PageOne("Ann", c.survey);
        fields.insert(fields.end(), c.extra.begin(), c.extra.end());
        const HttpReply r = Post(c.survey, fields);
        EXPECT_EQ(r.status, 403) << c.what << "\n" << r.body;
        EXPECT_TRUE(Has(r.body, "Please log in to the survey first.")) << c.what;
        EXPECT_FALSE(Has(r.body, "You said")) << c.what << ": the next page was served";
        EXPECT_FALSE(fs::exists(c.survey.responses)) << c.what << ": answers were stored";
    }

    Fields fields = PageOne("Ann", gate);
    fields.insert(fields.end(), {{"Respondent_ID", id}, {"login_token", token}});
    const HttpReply stored = Post(gate, fields);
    ASSERT_EQ(stored.status, 200) << stored.body;
    EXPECT_TRUE(Has(stored.body, "You said Ann and Agree.")) << stored.body;
    // The next page carries the ID and the token on.
    EXPECT_EQ(hidden(stored.body, "Respondent_ID"), id);
    EXPECT_EQ(hidden(stored.body, "login_token"), token);
    const std::vector<std::string> entries = Entries(Read(gate.responses));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Field(entries[0], "Respondent_ID"), id);
    EXPECT_EQ(Field(entries[0], "Q1"), "Ann");
    EXPECT_EQ(Field(entries[0], "login_token"), "(none)") << "the token is not an answer";
}

// Only an ID the script gave out, proven by its token, goes on from the
// address it holds: a made-up one is checked like none, and is not used (it
// could be another respondent's).
TEST_F(ServerScriptWeb, MadeUpRespondentIdsPassNoRepeatChecks) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("madeup", s, v);
    // Respondent A starts and gets an ID with its token.
    HttpReply r = Post(survey, PageOne("A", survey));
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string idA = Hidden(r.body, "Respondent_ID"), tokenA = Hidden(r.body, "login_token");
    ASSERT_EQ(idA.size(), 15u) << r.body;
    ASSERT_EQ(tokenA.size(), 64u) << r.body;
    const size_t stored = Entries(Read(survey.responses)).size();

    const struct {
        const char* what;
        Fields extra;
    } refused[] = {
        {"a made-up ID", {{"Respondent_ID", "MADEUP123"}}},
        {"A's ID without its token", {{"Respondent_ID", idA}}},
        {"A's ID with a made-up token", {{"Respondent_ID", idA}, {"login_token", std::string(64, 'a')}}},
        {"a made-up ID with A's token", {{"Respondent_ID", "MADEUP123"}, {"login_token", tokenA}}},
    };
    for (const auto& c : refused) {
        Fields fields = PageOne("C", survey);
        fields.insert(fields.end(), c.extra.begin(), c.extra.end());
        r = Post(survey, fields);
        EXPECT_EQ(r.status, 403) << c.what << "\n" << r.body;
        EXPECT_TRUE(Has(r.body, "already been started from your address")) << c.what;
    }
    EXPECT_EQ(Entries(Read(survey.responses)).size(), stored) << "a refused post was stored";

    // A goes on with the ID and token the script gave: still taken.
    Fields next = PageOne("A again", survey);
    next.insert(next.end(), {{"Respondent_ID", idA}, {"login_token", tokenA}});
    r = Post(survey, next);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Field(Entries(Read(survey.responses)).back(), "Respondent_ID"), idA);

    // Before any address is logged, a made-up ID is stored under a new ID,
    // so it cannot join another respondent's record.
    const Survey open = Install("madeupopen", {}, v);
    Fields forged = PageOne("forged", open);
    forged.insert(forged.end(), {{"Respondent_ID", idA}, {"login_token", "x"}});
    r = Post(open, forged);
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string given = Field(Entries(Read(open.responses)).back(), "Respondent_ID");
    EXPECT_NE(given, idA);
    EXPECT_EQ(given.size(), 15u);
    EXPECT_EQ(Hidden(r.body, "Respondent_ID"), given);
}

// With address control an address belongs to the first ID that posts from
// it: more starts from it get no ID (five at once included), and an ID with
// a valid token that did not start there (another start's, a second login's)
// is refused too. The one respondent finishes; then the address is done.
TEST_F(ServerScriptWeb, OneAddressGetsOneIdUntilItFinishes) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("harvest", s, v);
    std::vector<HttpReply> starts(5);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < starts.size(); ++i)
        threads.emplace_back(
            [&, i] { starts[i] = Post(survey, PageOne("start" + std::to_string(i), survey)); });
    for (std::thread& t : threads)
        t.join();
    std::string id, token;
    for (const HttpReply& r : starts) {
        if (r.status == 200) {
            EXPECT_TRUE(id.empty()) << "a second start got an ID";
            id = Hidden(r.body, "Respondent_ID");
            token = Hidden(r.body, "login_token");
        } else {
            EXPECT_EQ(r.status, 403) << r.body;
            EXPECT_TRUE(Has(r.body, "this survey has already been started from your address")) << r.body;
            EXPECT_EQ(Hidden(r.body, "login_token"), "");
        }
    }
    ASSERT_EQ(id.size(), 15u) << "no start got an ID";
    EXPECT_EQ(Entries(Read(survey.responses)).size(), 1u);

    // A proven ID from another start: a survey with the same key and no
    // address control hands one out.
    const Survey twin = Install("harvesttwin", {}, v);
    const HttpReply other = Post(twin, PageOne("other", twin));
    ASSERT_EQ(other.status, 200) << other.body;
    Fields proven = PageOne("other", survey);
    proven.insert(proven.end(), {{"Respondent_ID", Hidden(other.body, "Respondent_ID")},
                                 {"login_token", Hidden(other.body, "login_token")}});
    HttpReply r = Post(survey, proven);
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_TRUE(Has(r.body, "already been started from your address")) << r.body;

    // The respondent who started goes on and finishes.
    Fields next = PageOne("page two", survey);
    Set(next, "currentpage", "2");
    Set(next, "nexturl", survey.url + "harvest_3.htm");
    next.insert(next.end(), {{"Respondent_ID", id}, {"login_token", token}});
    r = Post(survey, next);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_TRUE(Has(r.body, "Thank you for your answers.")) << r.body;
    // Done: no new start, no other proven ID, and the finished ID itself
    // cannot send its pages again.
    for (const Fields& again : {PageOne("new start", survey), proven, next}) {
        r = Post(survey, again);
        EXPECT_EQ(r.status, 403) << r.body;
        EXPECT_TRUE(Has(r.body, "already been completed from your address")) << r.body;
    }
    const std::vector<std::string> entries = Entries(Read(survey.responses));
    ASSERT_EQ(entries.size(), 2u);
    for (const std::string& e : entries)
        EXPECT_EQ(Field(e, "Respondent_ID"), id);
}

// "Already completed on this computer": a cookie that says the survey was
// finished refuses a new start, whatever ID the cookie or the post names,
// unless the post carries an ID with its token.
TEST_F(ServerScriptWeb, FinishedCookieRefusesMadeUpIds) {
    SurveySettings s;
    s.HTML_GiveCookie = 2;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("cookied", s, v);
    Fields finish = PageOne("first", survey);
    Set(finish, "nexturl", survey.url + "cookied_3.htm");
    HttpReply r = Post(survey, finish);
    ASSERT_EQ(r.status, 200) << r.body;
    // The cookie the script set, as the browser sends it back.
    const size_t at = r.headers.find("Set-Cookie: ");
    ASSERT_NE(at, std::string::npos) << r.headers;
    const std::string cookie = r.headers.substr(at + 12, r.headers.find(';', at) - at - 12);
    EXPECT_TRUE(Has(cookie, "highestpage%5E%5E3")) << cookie;
    const std::string madeUp = "Orvalis_cookied=Respondent_ID%5E%5EMADEUP1%3A%3Ahighestpage%5E%5E3";
    const struct {
        const char* what;
        std::string cookie;
        Fields extra;
    } refused[] = {
        {"the script's cookie, a new start", cookie, {}},
        {"the script's cookie and a made-up ID", cookie, {{"Respondent_ID", "MADEUP123"}}},
        {"a made-up cookie and ID", madeUp, {{"Respondent_ID", "MADEUP1"}}},
    };
    for (const auto& c : refused) {
        Fields fields = PageOne("again", survey);
        fields.insert(fields.end(), c.extra.begin(), c.extra.end());
        r = Post(survey, fields, {"Cookie: " + c.cookie});
        EXPECT_EQ(r.status, 403) << c.what << "\n" << r.body;
        EXPECT_TRUE(Has(r.body, "already been completed on this computer")) << c.what;
    }
    EXPECT_EQ(Entries(Read(survey.responses)).size(), 1u);
}

// The cutter clears an address only for the post of the researcher's cutter
// page, which carries the survey's cutter key: the survey's referer, a
// made-up key or a respondent's token does not do. The page may be opened
// from the researcher's disk (no referer).
TEST_F(ServerScriptWeb, CutterClearsOnlyWithItsKey) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    v.CutterKey = NewLoginKey();
    const Survey survey = Install("cutter", s, v);
    HttpReply r = Post(survey, PageOne("first", survey));
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string id = Hidden(r.body, "Respondent_ID"), token = Hidden(r.body, "login_token");
    Fields finish = PageOne("first", survey);
    Set(finish, "nexturl", survey.url + "cutter_3.htm");
    finish.insert(finish.end(), {{"Respondent_ID", id}, {"login_token", token}});
    ASSERT_TRUE(Has(Post(survey, finish).body, "Thank you for your answers."));
    EXPECT_EQ(r.body.find(v.CutterKey), std::string::npos) << "a respondent's page holds the cutter key";
    const std::string surveyReferer = "Referer: " + survey.url + "cutter_1.htm";
    const struct {
        const char* what;
        Fields fields;
        std::vector<std::string> headers;
    } refused[] = {
        {"the survey's referer", {{"cutter", "1"}}, {surveyReferer}},
        {"no key", {{"cutter", ""}}, {surveyReferer}},
        {"a made-up key", {{"cutter", std::string(64, 'a')}}, {}},
        {"the login key", {{"cutter", v.LoginKey}}, {surveyReferer}},
        {"a respondent's token", {{"cutter", token}, {"Respondent_ID", id}, {"login_token", token}}, {}},
        {"the key cut short", {{"cutter", v.CutterKey.substr(0, 63)}}, {}},
    };
    for (const auto& c : refused) {
        r = HttpRequest(survey.script, FormBody(c.fields), c.headers);
        EXPECT_EQ(r.status, 403) << c.what << "\n" << r.body;
        EXPECT_TRUE(Has(r.body, "This survey can be reset only from the cutter page made with it."))
            << c.what;
    }
    // The address is still logged.
    EXPECT_EQ(Post(survey, PageOne("second", survey)).status, 403);
    const HttpReply cleared = HttpRequest(survey.script, FormBody({{"cutter", v.CutterKey}}));
    EXPECT_TRUE(Has(cleared.body, "Your IP address has been removed.")) << cleared.body;
    EXPECT_EQ(Post(survey, PageOne("second", survey)).status, 200);
}

// Both scripts compare the referer's host with the survey's domain; the
// domain anywhere else in the address does not count.
TEST_F(ServerScriptWeb, RefererHostMustBeTheSurveyDomain) {
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("referer", {}, v);
    SurveySettings s;
    s.HTML_FailText = "Wrong password.";
    const std::string login = InstallLogin("referer", survey.url, s, v);
    fs::create_directories(Storage());
    ASSERT_TRUE(ReplaceFile(Storage() + "/referer.text", HashSurveyPassword("right") + "\r\n").Ok);
    const std::string port = std::to_string(server_->Port());
    const std::string refused[] = {
        "",
        "127.0.0.1/referer/referer_1.htm",
        "http://evil.example/127.0.0.1/referer_1.htm",
        "https://127.0.0.1.evil.example/referer_1.htm",
        "http://evil.example/form.htm?from=127.0.0.1",
        "http://evil.example/form.htm#127.0.0.1",
        "http://127.0.0.1@evil.example/form.htm",
        "http://127.0.0.1:" + port + "@evil.example/form.htm",
        "http://x127.0.0.1/form.htm",
    };
    for (const std::string& referer : refused) {
        std::vector<std::string> headers;
        if (!referer.empty()) headers.push_back("Referer: " + referer);
        HttpReply r = HttpRequest(survey.script, FormBody(PageOne(referer, survey)), headers);
        EXPECT_EQ(r.status, 403) << referer;
        r = HttpRequest(login, FormBody({{"password", "wrong"}}), headers);
        EXPECT_EQ(r.status, 403) << referer;
        EXPECT_TRUE(Has(r.body, "Please use the login page of the survey.")) << referer;
    }
    EXPECT_FALSE(fs::exists(survey.responses)) << Read(survey.responses);
    const std::string accepted[] = {
        survey.url + "referer_1.htm",
        "HTTP://127.0.0.1:" + port + "/referer/referer_1.htm",
        "https://127.0.0.1/other/page.htm?x=1",
    };
    for (const std::string& referer : accepted) {
        HttpReply r = HttpRequest(survey.script, FormBody(PageOne("fine", survey)), {"Referer: " + referer});
        EXPECT_EQ(r.status, 200) << referer << "\n" << r.body;
        r = HttpRequest(login, FormBody({{"password", "wrong"}}), {"Referer: " + referer});
        EXPECT_EQ(r.status, 200) << referer << "\n" << r.body;
        EXPECT_TRUE(Has(r.body, "Wrong password.")) << referer;
    }
    EXPECT_EQ(Entries(Read(survey.responses)).size(), std::size(accepted));
    // A survey that takes posts from other sites has the whole test
    // commented out.
    SurveySettings open;
    open.HTML_AllowCrossSite = 1;
    const Survey cross = Install("crosssite", open, v);
    EXPECT_TRUE(Has(Read(server_->CgiFolder() + "/crosssite.pl"), "\n    # if (index($ENV{'HTTP_REFERER'}"));
    EXPECT_EQ(
        HttpRequest(cross.script, FormBody(PageOne("x", cross)), {"Referer: http://evil.example/"}).status,
        200);
}

// Failed logins from one address are counted in the storage folder: after
// three each try waits, after ten the address is refused, the right password
// too, and the pages say so.
TEST_F(ServerScriptWeb, RepeatedWrongPasswordsSlowDownThenRefuseTheAddress) {
    SurveySettings s;
    s.HTML_FailText = "Wrong password.";
    const std::string login = InstallLogin("brute", server_->Url("/brute/"), s);
    fs::create_directories(Storage());
    ASSERT_TRUE(ReplaceFile(Storage() + "/brute.text", HashSurveyPassword("right") + "\r\n").Ok);
    const std::vector<std::string> referer{"Referer: " + server_->Url("/brute/brute.htm")};
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= 10; ++n) {
        const HttpReply r =
            HttpRequest(login, FormBody({{"password", "wrong" + std::to_string(n)}}), referer);
        ASSERT_EQ(r.status, 200) << n << r.body;
        EXPECT_TRUE(Has(r.body, "Wrong password.")) << n;
        if (n >= 3 && n < 10) {
            EXPECT_TRUE(Has(r.body, "After " + std::to_string(10 - n) + " more wrong passwords"))
                << n << r.body;
        }
        if (n == 10) {
            EXPECT_TRUE(Has(r.body, "logins from it are now refused for an hour")) << r.body;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 6.5) << "tries 4 to 10 wait a second each";
    const HttpReply right = HttpRequest(login, FormBody({{"password", "right"}}), referer);
    EXPECT_EQ(right.status, 403) << right.body;
    EXPECT_TRUE(Has(right.body, "Too many wrong passwords have been tried from your address."));
    EXPECT_FALSE(Has(right.body, "submit_method"));
    // The count is kept in the storage folder, not in the web site.
    // The refused try was not checked, so it is not counted.
    EXPECT_EQ(IndexRecords(Storage() + "/brute_tries")["127.0.0.1"].rfind("10\t", 0), 0u);
    for (const auto& e : fs::recursive_directory_iterator(server_->DocumentRoot()))
        EXPECT_EQ(e.path().string().find("tries"), std::string::npos) << e.path();
}

// Refused login tries are logged and mailed as notices, one a network (an
// IPv4 /24, an IPv6 /48) an hour, each with the count of the tries it stands
// for; several runs of the script at once send one. Past twenty notices an
// hour the survey holds the rest back, and the next notice counts them. A
// mail program of the test's takes the mails; the script's clock is the
// test's.
TEST_F(ServerScriptWeb, RefusedTriesSendOneNoticeANetworkAnHour) {
    const std::string mailLog = folder_->Path() + "/notices.log";
    const std::string mailer = folder_->Path() + "/notice-sendmail";
    ASSERT_TRUE(
        ReplaceFile(mailer, "#!/usr/bin/perl\nopen(my $o, '>>', '" + mailLog +
                                "') or die;\nflock($o, 2);\nprint $o <STDIN>;\nprint $o \"----\\n\";\n")
            .Ok);
    chmod(mailer.c_str(), 0755);
    SurveySettings s;
    s.HTML_EmailMe = 2;
    s.HTML_Log = 2;
    s.HTML_MailProgram = mailer;
    s.HTML_FailText = "That password is not known.";
    ServerScriptValues v;
    v.RecipientAddress = "owner@example.org";
    InstallLogin("noticed", server_->Url("/noticed/"), s, v);
    const std::string script = server_->CgiFolder() + "/noticed_login.pl";
    // No second's wait between wrong passwords here.
    ChangeSetting(script, "SlowAfter", "1000");
    const long start = static_cast<long>(std::time(nullptr));
    ScriptClock clock(start);
    clock.Install(script);
    const std::string log = Storage() + "/noticed_login.log";
    const auto mails = [&] {
        std::vector<std::string> all;
        const std::string text = Read(mailLog);
        for (size_t at = 0, end; (end = text.find("----\n", at)) != std::string::npos; at = end + 5)
            all.push_back(text.substr(at, end - at));
        return all;
    };
    const auto lines = [&] {
        std::vector<std::string> all;
        const std::string text = Read(log);
        for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
            all.push_back(text.substr(at, end - at));
        return all;
    };
    const auto refused = [](const HttpReply& r) { return Wrong(r) || r.status == 403; };
    const auto atOnce = [&](const std::vector<std::string>& addresses) {
        std::vector<HttpReply> replies(addresses.size());
        std::vector<std::thread> tries;
        for (size_t i = 0; i < addresses.size(); ++i)
            tries.emplace_back([&, i] { replies[i] = LogInAs("noticed", "guess", addresses[i]); });
        for (std::thread& t : tries)
            t.join();
        for (const HttpReply& r : replies)
            EXPECT_TRUE(refused(r)) << r.status << r.body;
    };

    // Twenty tries from one address, ten wrong passwords and ten refused
    // unchecked: one notice.
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(refused(LogInAs("noticed", "guess" + std::to_string(n), "10.1.1.1")));
    ASSERT_EQ(mails().size(), 1u);
    EXPECT_TRUE(Has(mails()[0], "To: owner@example.org\n")) << mails()[0];
    EXPECT_TRUE(Has(mails()[0], "Invalid login  IP: 10.1.1.1  ID:   Tries: 1\n")) << mails()[0];
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_TRUE(Has(lines()[0], "Invalid login  IP: 10.1.1.1  ID:   Tries: 1")) << lines()[0];

    // Ten addresses of its network at once: no notice; six of a new network
    // at once, and two IPv6 addresses of one /48: one each.
    std::vector<std::string> sameNetwork, newNetwork;
    for (int i = 2; i <= 11; ++i)
        sameNetwork.push_back("10.1.1." + std::to_string(i));
    for (int i = 1; i <= 6; ++i)
        newNetwork.push_back("10.3.3." + std::to_string(i));
    atOnce(sameNetwork);
    EXPECT_EQ(mails().size(), 1u);
    atOnce(newNetwork);
    EXPECT_EQ(mails().size(), 2u);
    atOnce({"2001:db8:1:1::1", "2001:db8:1:2::1"});
    EXPECT_EQ(mails().size(), 3u);
    EXPECT_EQ(lines().size(), 3u);

    // An hour later the first network's notice counts its 29 tries held
    // back, and the other networks' 6.
    clock.Set(start + 3600);
    ASSERT_TRUE(refused(LogInAs("noticed", "guess", "10.1.1.1")));
    ASSERT_EQ(mails().size(), 4u);
    EXPECT_TRUE(Has(mails()[3], "Invalid login  IP: 10.1.1.1  ID:   Tries: 36\n")) << mails()[3];
    EXPECT_TRUE(Has(mails()[3], "This notice stands for 36 refused login tries: this one, 29 more from its "
                                "network 10.1.1.0/24 since its last notice and 6 from other networks whose "
                                "notices were held back."))
        << mails()[3];

    // Thirty new networks: nineteen more notices make the hour's twenty; the
    // other eleven are held back, and counted in the next hour's first.
    clock.Set(start + 3601);
    for (int n = 1; n <= 30; ++n)
        ASSERT_TRUE(refused(LogInAs("noticed", "guess", "10.4." + std::to_string(n) + ".1")));
    EXPECT_EQ(mails().size(), 23u);
    EXPECT_EQ(lines().size(), 23u);
    EXPECT_LE(IndexRecords(Storage() + "/noticed_notices").size(), 20u + 3u)
        << "a record a notice of the hour";
    clock.Set(start + 7201);
    ASSERT_TRUE(refused(LogInAs("noticed", "guess", "10.5.5.5")));
    ASSERT_EQ(mails().size(), 24u);
    EXPECT_TRUE(Has(mails()[23], "Invalid login  IP: 10.5.5.5  ID:   Tries: 12\n")) << mails()[23];
    EXPECT_EQ(lines().size(), 24u);
}

// Only wrong passwords count, per address: a member who knows his own
// password does not clear the count by logging in between guesses.
TEST_F(ServerScriptWeb, RightPasswordsDoNotClearTheCountOfWrongOnes) {
    SurveySettings s;
    s.HTML_PasswordType = 2;
    s.HTML_PasswordField = "Password";
    s.HTML_IDField = "ID";
    InstallLogin("guesser", s, "ID\tPassword\r\nM001\tred42\r\nM002\tblue7\r\n");
    int wrong = 0;
    for (const int run : {3, 3, 4}) {
        for (int n = 0; n < run; ++n) {
            const HttpReply r = LogIn("guesser", "guess" + std::to_string(++wrong));
            ASSERT_EQ(r.status, 200) << wrong << r.body;
            EXPECT_TRUE(Has(r.body, "That password is not known.")) << wrong;
        }
        const HttpReply own = LogIn("guesser", "blue7");
        if (wrong < 10) {
            EXPECT_TRUE(LoggedIn(own)) << "after " << wrong << " wrong passwords\n" << own.body;
            EXPECT_TRUE(Has(own.body, "value=\"M002\"")) << own.body;
        } else {
            EXPECT_EQ(own.status, 403) << own.body;
            EXPECT_TRUE(Has(own.body, "Too many wrong passwords have been tried from your address."))
                << own.body;
        }
    }
    const HttpReply eleventh = LogIn("guesser", "guess11");
    EXPECT_EQ(eleventh.status, 403);
    EXPECT_TRUE(Has(eleventh.body, "Too many wrong passwords have been tried from your address."));
    // Another address is not held by this one's failures.
    EXPECT_TRUE(LoggedIn(LogIn("guesser", "red42", "127.0.0.2")));
}

// When the count of wrong passwords cannot be kept, no password is checked:
// the respondent is told to try later (the script's error output says why).
TEST_F(ServerScriptWeb, LoginsAreRefusedWhenTheCountCannotBeKept) {
    InstallPasswordLogin("nocount");
    const std::string lockFile = Storage() + "/nocount_tries.lock";
    const struct {
        const char* what;
        std::string blocked;
    } cases[] = {
        {"a folder in place of the count", Storage() + "/nocount_tries.pag"},
        {"a folder in place of its lock", lockFile},
    };
    for (const auto& c : cases) {
        fs::remove_all(Storage() + "/nocount_tries.pag");
        fs::remove_all(Storage() + "/nocount_tries.dir");
        fs::remove_all(lockFile);
        fs::create_directories(c.blocked);
        for (int n = 1; n <= 12; ++n) {
            const HttpReply r = LogIn("nocount", "wrong" + std::to_string(n));
            EXPECT_EQ(r.status, 403) << c.what << n;
            EXPECT_TRUE(Has(r.body, "Logins cannot be checked just now")) << c.what << r.body;
        }
        const HttpReply right = LogIn("nocount", "right");
        EXPECT_FALSE(LoggedIn(right)) << c.what;
        EXPECT_TRUE(Has(right.body, "Logins cannot be checked just now")) << c.what << right.body;
    }
    // Mended, the login works again.
    fs::remove_all(lockFile);
    EXPECT_TRUE(LoggedIn(LogIn("nocount", "right")));
}

// Many addresses cannot guess on together, and cannot shut the members out
// either: past a hundred wrong passwords within the hour, tries take turns,
// one a second for the whole survey, and a member with the right password
// still gets in. An address whose member logged in that day is checked at
// once only while it has no wrong password counted; a refused try is not
// counted and holds no turn.
TEST_F(ServerScriptWeb, PastTheSurveysCeilingStrangersTakeTurnsAndMembersStillGetIn) {
    InstallPasswordLogin("crowd");
    const std::string index = Storage() + "/crowd_tries";
    EXPECT_TRUE(LoggedIn(LogIn("crowd", "right", "127.0.0.200"))) << "a member before the guessing";
    int wrongReplies = 0;
    for (int a = 2; a <= 35; ++a) {
        for (int n = 1; n <= 3; ++n) {
            const HttpReply r =
                LogIn("crowd", "guess" + std::to_string(a * 10 + n), "127.0.0." + std::to_string(a));
            if (Wrong(r))
                ++wrongReplies;
            else
                ADD_FAILURE() << a << " " << n << " " << r.status << r.body;
        }
    }
    EXPECT_EQ(wrongReplies, 102);

    // Five strangers at once past the ceiling, each checked at its turn; a
    // member who logged in that day and one from a new address get in.
    std::vector<HttpReply> guesses(5);
    std::vector<std::thread> strangers;
    for (size_t i = 0; i < guesses.size(); ++i)
        strangers.emplace_back([&, i] {
            guesses[i] = LogIn("crowd", "more" + std::to_string(i), "127.0.1." + std::to_string(i + 1));
        });
    const HttpReply returning = LogIn("crowd", "right", "127.0.0.200");
    const HttpReply newcomer = LogIn("crowd", "right", "127.0.0.201");
    for (std::thread& t : strangers)
        t.join();
    EXPECT_TRUE(LoggedIn(returning)) << returning.body;
    EXPECT_TRUE(LoggedIn(newcomer)) << newcomer.body;
    std::map<std::string, std::string> records = IndexRecords(index);
    for (size_t i = 0; i < guesses.size(); ++i) {
        EXPECT_TRUE(Wrong(guesses[i])) << guesses[i].status << guesses[i].body;
        // One wrong password, one turn taken, none waited for any more.
        const std::string record = records["127.0.1." + std::to_string(i + 1)];
        EXPECT_EQ(record.rfind("1\t", 0), 0u) << record;
        EXPECT_NE(record.find("\t1\t"), std::string::npos) << record;
        EXPECT_EQ(record.back(), '\t') << record;
    }

    // A turn more than a minute ahead is refused, and the refused try leaves
    // no trace; a member who logged in that day still gets in, until a wrong
    // password from his address begins its count.
    SetIndexRecord(index, "#turn", std::to_string(std::time(nullptr) + 120));
    EXPECT_TRUE(Busy(LogIn("crowd", "guess", "127.0.0.99")));
    EXPECT_EQ(IndexRecords(index).count("127.0.0.99"), 0u) << "a refused try is not counted";
    EXPECT_TRUE(LoggedIn(LogIn("crowd", "right", "127.0.0.200")));
    EXPECT_TRUE(Wrong(LogIn("crowd", "typo", "127.0.0.200")));
    EXPECT_TRUE(Busy(LogIn("crowd", "right", "127.0.0.200"))) << "its next try takes a turn";
    EXPECT_TRUE(Busy(LogIn("crowd", "right", "127.0.0.202"))) << "a new address waits like anyone";
    SetIndexRecord(index, "#turn", "0");
    EXPECT_TRUE(LoggedIn(LogIn("crowd", "right", "127.0.0.200")));
}

// Past the ceiling an address takes at most two turns within the hour, and
// a try refused holds none: a stranger who keeps the turns full must bring a
// fresh address (an IPv6 network) every two seconds, 1,800 an hour. Here one
// sends three tries a second from one address, and a fresh one whenever a
// try is refused, but no more than that many, while members log in from new
// addresses: each gets in, as its turn is never too far ahead. (The longest
// wait is cut to fifteen seconds here, a quarter of the script's minute, so
// that a stranger who could hoard the turns would fill them soon.)
TEST_F(ServerScriptWeb, AStrangerWithEighteenHundredAddressesAnHourKeepsNoMemberOut) {
    InstallPasswordLogin("siege");
    ChangeSetting(server_->CgiFolder() + "/siege_login.pl", "LongestWait", "15");
    for (int a = 2; a <= 35; ++a)
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(Wrong(LogIn("siege", "guess" + std::to_string(n), "127.0.4." + std::to_string(a))));

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<HttpReply> members(7);
    std::vector<std::thread> logins;
    for (size_t i = 0; i < members.size(); ++i)
        logins.emplace_back([&, i] {
            std::this_thread::sleep_until(start +
                                          std::chrono::milliseconds(1500 + 3000 * static_cast<int>(i)));
            members[i] = LogIn("siege", "right", "127.0.6." + std::to_string(i + 1));
        });
    const auto addressEvery = std::chrono::seconds(2); // 1,800 an hour
    const auto length = std::chrono::seconds(24);
    std::mutex held;
    int address = 1;
    auto nextAddress = start + addressEvery;
    std::map<int, int> checked; // address: its wrong passwords checked
    int refused = 0;
    std::vector<std::thread> tries;
    for (int n = 0; Clock::now() < start + length; ++n) {
        int from;
        {
            std::lock_guard<std::mutex> lock(held);
            from = address;
        }
        tries.emplace_back([&, from, n] {
            const HttpReply r =
                LogIn("siege", "siege" + std::to_string(n), "127.0.5." + std::to_string(from));
            std::lock_guard<std::mutex> lock(held);
            if (Wrong(r)) {
                ++checked[from];
            } else {
                EXPECT_TRUE(Busy(r)) << r.status << r.body;
                ++refused;
                if (from == address && Clock::now() >= nextAddress) {
                    ++address;
                    nextAddress = Clock::now() + addressEvery;
                }
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(333));
    }
    for (std::thread& t : tries)
        t.join();
    for (std::thread& t : logins)
        t.join();
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_TRUE(LoggedIn(members[i])) << "member " << i << ": " << members[i].status << members[i].body;
    EXPECT_GT(refused, 0);
    EXPECT_LE(address, 14) << "fresh addresses used";
    for (const auto& [from, n] : checked)
        EXPECT_LE(n, 2) << "wrong passwords checked from address " << from;
}

// Past the ceiling an IPv4 address or an IPv6 /64 takes two turns within
// the hour, and the /64s of one /56 four together and of one /48 six: fresh
// /64s of one network, which anyone may have by the thousand, buy a few
// turns, not two each. By the server's clock a stranger sends two wrong
// passwords from a fresh key every 0.7 seconds (a fresh /64 of one /56, or
// of one /48 each in another /56), or from a fresh IPv4 address every 2.5
// seconds (below one every 2 seconds, 1,800 an hour, which keeps the turns
// a minute ahead), while members log in from new addresses: each gets in
// within the longest wait, a minute, and no more of the stranger's wrong
// passwords are checked than his network's turns.
TEST_F(ServerScriptWeb, FreshKeysOfOneNetworkBuyAFewTurnsAndMembersGetIn) {
    const auto text = [](const char* format, int n) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, n);
        return std::string(buffer);
    };
    const struct {
        const char* name;
        std::function<std::string(int)> key; // the stranger's n-th fresh key
        double every;                        // seconds between fresh keys
        int mostChecked;                     // of his wrong passwords, 0: two a key
    } cases[] = {
        {"net56", [&](int n) { return text("2001:db8:56:45%02x::1", n); }, 0.7, 4},
        {"net48", [&](int n) { return text("2001:db8:48:%x::1", n << 8 | 1); }, 0.7, 6},
        {"manyv4", [&](int n) { return "10.20." + std::to_string(n / 256) + "." + std::to_string(n % 256); },
         2.5, 0},
    };
    const int length = 70;                                                 // seconds of the siege
    const std::map<int, int> memberAt{{40, 1}, {50, 2}, {60, 3}, {70, 4}}; // second: member
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallPasswordLogin(c.name);
        const long start = static_cast<long>(std::time(nullptr));
        ScriptClock clock(start);
        clock.Install(server_->CgiFolder() + "/" + c.name + "_login.pl");
        ASSERT_TRUE(LoggedIn(LogInAs(c.name, "right", "10.99.99.1")));
        const long minute = start / 60;
        SetIndexRecord(Storage() + "/" + c.name + "_tries", "#m" + std::to_string(minute % 60),
                       std::to_string(minute) + "\t100");

        struct Try {
            std::string address;
            int member = 0;
            long sent = 0, answered = 0;
            HttpReply reply;
        };
        std::deque<Try> tries;
        std::vector<std::thread> threads;
        std::atomic<int> outstanding{0};
        const auto send = [&](const std::string& address, int member) {
            Try& t = tries.emplace_back();
            t.address = address;
            t.member = member;
            t.sent = clock.Now();
            ++outstanding;
            threads.emplace_back(
                [&, password = member ? std::string("right") : "guess" + std::to_string(tries.size())] {
                    t.reply = LogInAs(c.name, password, t.address);
                    t.answered = clock.Now();
                    --outstanding;
                });
        };
        int keys = 0;
        for (int second = 0;; ++second) {
            clock.Set(start + second);
            while (second < length && keys * c.every < second + 1) {
                send(c.key(keys), 0);
                send(c.key(keys), 0);
                ++keys;
            }
            if (memberAt.count(second)) {
                const int m = memberAt.at(second);
                send(m % 2 ? "10.99.0." + std::to_string(m) : text("2001:db8:f%x:1::1", m), m);
            }
            // Every try sent is answered or waits for a later second.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (clock.Waiting() < outstanding && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (second >= length && outstanding == 0) break;
            if (clock.Waiting() < outstanding || second > length + 120) {
                ADD_FAILURE() << outstanding << " tries neither answered nor waiting at second " << second;
                clock.Set(start + 100000);
                break;
            }
        }
        for (std::thread& t : threads)
            t.join();

        std::map<std::string, int> checked; // key: its wrong passwords checked
        int all = 0;
        for (const Try& t : tries) {
            if (t.member) {
                EXPECT_TRUE(LoggedIn(t.reply))
                    << "member " << t.member << " from " << t.address << " at second " << t.sent - start
                    << ": " << t.reply.status << t.reply.body;
                EXPECT_LE(t.answered - t.sent, 60) << "member " << t.member;
            } else if (Wrong(t.reply)) {
                ++checked[t.address];
                ++all;
            } else {
                EXPECT_TRUE(Busy(t.reply)) << t.address << " " << t.reply.status << t.reply.body;
            }
        }
        for (const auto& [key, n] : checked)
            EXPECT_LE(n, 2) << key;
        if (c.mostChecked) {
            EXPECT_LE(all, c.mostChecked) << "of " << keys << " keys";
        }
        EXPECT_GT(all, 0);
    }
}

// A flood is refused before it costs: a try from an address that is
// refused (its wrong passwords at the limit, or no turn for it past the
// ceiling) is answered from the script's first part, without compiling the
// rest, which checks passwords. Run as the server runs the script, what it
// takes of the processor beyond starting Perl (a script of one statement)
// is well under what a wrong password checked takes (medians of many runs,
// taken in turns).
TEST_F(ServerScriptWeb, ARefusedTryCostsFarLessThanACheckedOne) {
    InstallPasswordLogin("flood");
    InstallPasswordLogin("floodcheck");
    for (const char* name : {"flood", "floodcheck"})
        ASSERT_TRUE(LoggedIn(LogIn(name, "right", "127.0.3.1"))) << name;
    const long now = static_cast<long>(std::time(nullptr));
    const std::string index = Storage() + "/flood_tries";
    SetIndexRecord(index, "10.6.0.1", "10\t" + std::to_string(now) + "\t0\t0\t0\t");
    SetIndexRecord(index, "#m" + std::to_string(now / 60 % 60), std::to_string(now / 60) + "\t100");
    SetIndexRecord(index, "#turn", std::to_string(now + 600));
    ASSERT_TRUE(ReplaceFile(server_->CgiFolder() + "/floor.pl", "1;\n").Ok);
    const auto tryAt = [&](const std::string& script, const std::string& name, const std::string& address) {
        return RunAsCgi(server_->CgiFolder() + "/" + script,
                        {"REMOTE_ADDR=" + address,
                         "HTTP_REFERER=" + server_->Url("/" + name + "/" + name + ".htm"),
                         "DOCUMENT_ROOT=" + server_->DocumentRoot(), "SCRIPT_NAME=/cgi-bin/" + script},
                        FormBody({{"password", "wrong"}}));
    };
    std::vector<double> floor, blocked, busy, checked;
    for (int i = 1; i <= 21; ++i) {
        floor.push_back(tryAt("floor.pl", "flood", "10.6.0.1").cpu);
        const ScriptRun b = tryAt("flood_login.pl", "flood", "10.6.0.1");
        EXPECT_TRUE(Has(b.output, "Too many wrong passwords have been tried from your address.")) << b.output;
        blocked.push_back(b.cpu);
        const ScriptRun q = tryAt("flood_login.pl", "flood", "10.6.1." + std::to_string(i));
        EXPECT_TRUE(Has(q.output, "Too many wrong passwords are being tried for this survey just now."))
            << q.output;
        busy.push_back(q.cpu);
        const ScriptRun c = tryAt("floodcheck_login.pl", "floodcheck", "10.6.2." + std::to_string(i));
        EXPECT_TRUE(Has(c.output, "That password is not known.")) << c.output;
        checked.push_back(c.cpu);
    }
    std::vector<double> refused = blocked;
    refused.insert(refused.end(), busy.begin(), busy.end());
    const double start = Median(floor), cost = Median(checked) - start;
    ASSERT_GT(cost, 0);
    EXPECT_LT(Median(refused) - start, 0.8 * cost)
        << "median processor time: blocked " << Median(blocked) * 1000 << " ms, busy " << Median(busy) * 1000
        << " ms, checked " << Median(checked) * 1000 << " ms, starting Perl " << start * 1000 << " ms";
}

// A member's password does not lift the bound: an address that logged in
// that day is checked at once only while it has no wrong password counted.
// From five such addresses, ten wrong passwords each at once, while the
// turns are full: one from each is checked, the others are refused.
TEST_F(ServerScriptWeb, AMembersPasswordDoesNotLiftTheBound) {
    InstallPasswordLogin("borrowed");
    const std::string index = Storage() + "/borrowed_tries";
    for (int a = 1; a <= 5; ++a)
        ASSERT_TRUE(LoggedIn(LogIn("borrowed", "right", "127.0.7." + std::to_string(a))));
    for (int a = 10; a <= 43; ++a)
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(
                Wrong(LogIn("borrowed", "guess" + std::to_string(n), "127.0.7." + std::to_string(a))));
    SetIndexRecord(index, "#turn", std::to_string(std::time(nullptr) + 600));
    std::vector<HttpReply> replies(50);
    std::vector<std::thread> tries;
    for (size_t i = 0; i < replies.size(); ++i)
        tries.emplace_back([&, i] {
            replies[i] =
                LogIn("borrowed", "wrong" + std::to_string(i), "127.0.7." + std::to_string(i % 5 + 1));
        });
    for (std::thread& t : tries)
        t.join();
    std::map<int, int> checked;
    for (size_t i = 0; i < replies.size(); ++i) {
        if (Wrong(replies[i]))
            ++checked[static_cast<int>(i % 5) + 1];
        else
            EXPECT_TRUE(Busy(replies[i])) << replies[i].status << replies[i].body;
    }
    EXPECT_EQ(checked, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
}

// A burst before the ceiling stops at it: 120 wrong passwords at once from
// twelve addresses, while the turns are full, and exactly the hundred the
// ceiling allows are checked, since each is counted in the same hold of the
// lock in which the count was read.
TEST_F(ServerScriptWeb, ABurstBeforeTheCeilingStopsAtIt) {
    InstallPasswordLogin("burst");
    ASSERT_TRUE(LoggedIn(LogIn("burst", "right", "127.0.8.250")));
    SetIndexRecord(Storage() + "/burst_tries", "#turn", std::to_string(std::time(nullptr) + 600));
    std::vector<HttpReply> replies(120);
    std::vector<std::thread> tries;
    for (size_t i = 0; i < replies.size(); ++i)
        tries.emplace_back([&, i] {
            replies[i] = LogIn("burst", "wrong" + std::to_string(i), "127.0.8." + std::to_string(i % 12 + 1));
        });
    for (std::thread& t : tries)
        t.join();
    int checked = 0, refused = 0;
    for (const HttpReply& r : replies) {
        if (Wrong(r))
            ++checked;
        else if (Busy(r))
            ++refused;
        else
            ADD_FAILURE() << r.status << r.body;
    }
    EXPECT_EQ(checked, 100);
    EXPECT_EQ(refused, 20);
}

// The wrong passwords of an IPv6 address count for its whole network (its
// first 64 bits), which one client may hold; another network is not held by
// them, and an IPv4 address written as IPv6 is that IPv4 address. (Run as
// the server runs the script: the test server listens on IPv4 only.)
TEST_F(ServerScriptWeb, AnIPv6AddressIsCountedByItsNetwork) {
    InstallPasswordLogin("network");
    const std::string script = server_->CgiFolder() + "/network_login.pl";
    ChangeSetting(script, "SlowAfter", "100");
    const auto tryFrom = [&](const std::string& address, const std::string& password) {
        return RunAsCgi(script,
                        {"REMOTE_ADDR=" + address, "HTTP_REFERER=" + server_->Url("/network/network.htm"),
                         "DOCUMENT_ROOT=" + server_->DocumentRoot(), "SCRIPT_NAME=/cgi-bin/network_login.pl"},
                        FormBody({{"password", password}}))
            .output;
    };
    const char* network[] = {"2001:db8:1:2::1",       "2001:DB8:1:2::2",        "2001:db8:1:2:0:0:0:3",
                             "2001:db8:1:2:ffff::4",  "2001:0db8:0001:0002::5", "2001:db8:1:2:a:b:c:d",
                             "2001:db8:1:2::1.2.3.4", "2001:db8:1:2:1::",       "2001:db8:1:2::9%eth0",
                             "2001:db8:1:2:7:7:7:7"};
    for (const char* address : network)
        EXPECT_TRUE(Has(tryFrom(address, "wrong"), "That password is not known.")) << address;
    EXPECT_TRUE(Has(tryFrom("2001:db8:1:2:1234::1", "right"), "Too many wrong passwords have been tried from "
                                                              "your address."));
    EXPECT_TRUE(Has(tryFrom("2001:db8:1:3::1", "right"), "name=\"login_token\""));
    for (int n = 0; n < 10; ++n)
        EXPECT_TRUE(Has(tryFrom("::ffff:10.1.2.3", "wrong"), "That password is not known.")) << n;
    EXPECT_TRUE(
        Has(tryFrom("10.1.2.3", "right"), "Too many wrong passwords have been tried from your address."));
    EXPECT_TRUE(Has(tryFrom("10.1.2.4", "right"), "name=\"login_token\""));
}

// The tries are kept by address, so a try costs the same however many came
// before: with 100,000 addresses whose members logged in that day (read
// from an older script's tries file, which then goes) a try takes about the
// processor time it takes with none, where reading a line for each would
// take many times as long. Records past their time go once an hour, and
// one address keeps one record however often it logs in.
TEST_F(ServerScriptWeb, ATrysCostIsTheSameHoweverManyRightLoginsCameBefore) {
    InstallPasswordLogin("busyday");
    InstallPasswordLogin("quietday");
    const long now = static_cast<long>(std::time(nullptr));
    std::string old;
    for (int i = 0; i < 100000; ++i)
        old += "+127.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\t0\t" +
               std::to_string(now - 600) + "\n";
    old += "127.0.9.1\t10\t" + std::to_string(now - 60) + "\n";
    ASSERT_TRUE(ReplaceFile(Storage() + "/busyday_tries.txt", old).Ok);
    for (const char* name : {"busyday", "quietday"})
        ASSERT_TRUE(LoggedIn(LogIn(name, "right", "127.0.9.200"))) << name;
    EXPECT_FALSE(fs::exists(Storage() + "/busyday_tries.txt")) << "read once";
    const std::string busy = Storage() + "/busyday_tries";
    std::map<std::string, std::string> records = IndexRecords(busy);
    // The old file's 100,001 addresses, the one logged in now, the minute of
    // the old file's wrong passwords and the time of the last sweep.
    EXPECT_EQ(records.size(), 100004u);
    EXPECT_TRUE(Has(LogIn("busyday", "right", "127.0.9.1").body,
                    "Too many wrong passwords have been tried from your address."))
        << "the old file's count holds";
    // An address of the old file keeps the time of its member's login.
    EXPECT_EQ(records["127.1.100.7"], "0\t0\t" + std::to_string(now - 600) + "\t0\t0\t");

    // A wrong and a right password from new addresses, in turns on both
    // surveys, so that whatever else the machine does falls on both alike.
    std::vector<double> busyCost, quietCost;
    for (int i = 0; i < 7; ++i) {
        for (const char* name : {"busyday", "quietday"}) {
            const std::string script = server_->CgiFolder() + "/" + name + "_login.pl";
            double cost = 0;
            for (const char* password : {"wrong", "right"}) {
                const ScriptRun run =
                    RunAsCgi(script,
                             {"REMOTE_ADDR=10.9." + std::to_string(i) + "." + password[0],
                              "HTTP_REFERER=" + server_->Url("/" + std::string(name) + "/" + name + ".htm"),
                              "DOCUMENT_ROOT=" + server_->DocumentRoot(),
                              "SCRIPT_NAME=/cgi-bin/" + std::string(name) + "_login.pl"},
                             FormBody({{"password", password}}));
                EXPECT_TRUE(
                    Has(run.output, password[0] == 'w' ? "That password is not known." : "login_token"))
                    << name << run.output;
                cost += run.cpu;
            }
            (name[0] == 'b' ? busyCost : quietCost).push_back(cost);
        }
    }
    EXPECT_LT(Median(busyCost), 3 * Median(quietCost))
        << "median processor time " << Median(busyCost) << " with 100,000 addresses, " << Median(quietCost)
        << " with none";

    // One client logging in all day keeps one record.
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(LoggedIn(LogIn("quietday", "right", "127.0.9.201")));
    records = IndexRecords(Storage() + "/quietday_tries");
    EXPECT_EQ(records.count("127.0.9.201"), 1u);
    const auto addresses = [](const std::map<std::string, std::string>& all) {
        return std::count_if(all.begin(), all.end(), [](const auto& r) { return r.first[0] != '#'; });
    };
    EXPECT_EQ(addresses(records), 16) << "two logged in here, fourteen run directly";
    // An hour on, what has run out of time goes: the old file's count and
    // tries of an hour ago; the members of the day stay.
    const std::string q = Storage() + "/quietday_tries";
    SetIndexRecord(q, "#swept", std::to_string(now - 3700));
    SetIndexRecord(q, "10.7.7.7", "4\t" + std::to_string(now - 3700) + "\t0\t0\t0\t");
    SetIndexRecord(q, "10.7.7.8", "0\t0\t" + std::to_string(now - 7200) + "\t0\t0\t");
    ASSERT_TRUE(LoggedIn(LogIn("quietday", "right", "127.0.9.201")));
    records = IndexRecords(q);
    EXPECT_EQ(records.count("10.7.7.7"), 0u);
    EXPECT_EQ(records.count("10.7.7.8"), 1u);
    EXPECT_EQ(records.count("127.0.9.201"), 1u);
}

// A right password is never counted as a wrong one: members logging in
// together from one address (a class, an office) all get in, and the
// address keeps its whole allowance of wrong passwords.
TEST_F(ServerScriptWeb, RightPasswordsSentTogetherAreNeverCounted) {
    InstallPasswordLogin("classroom");
    // The logins arrive together: they all wait for the count's lock, held
    // here for a moment, and go on at once.
    const int lock = open((Storage() + "/classroom_tries.lock").c_str(), O_RDWR | O_CREAT, 0640);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::vector<HttpReply> replies(20);
    std::vector<std::thread> members;
    for (HttpReply& r : replies)
        members.emplace_back([&r] { r = LogIn("classroom", "right", "127.0.0.50"); });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    flock(lock, LOCK_UN);
    close(lock);
    for (std::thread& t : members)
        t.join();
    for (const HttpReply& r : replies)
        EXPECT_TRUE(LoggedIn(r)) << r.status << r.body;
    const std::string count = IndexRecords(Storage() + "/classroom_tries")["127.0.0.50"];
    EXPECT_EQ(count.rfind("0\t", 0), 0u) << "no wrong password counted: " << count;
    for (int n = 1; n <= 9; ++n) {
        const HttpReply r = LogIn("classroom", "wrong" + std::to_string(n), "127.0.0.50");
        EXPECT_TRUE(Has(r.body, "That password is not known.")) << n << r.body;
        EXPECT_FALSE(Has(r.body, "now refused")) << n << r.body;
    }
    EXPECT_TRUE(LoggedIn(LogIn("classroom", "right", "127.0.0.50")));
}

// A password-only login finds the one member the password can be through the
// index beside the hashes: a wrong password costs one lookup, not a hash
// check per member.
TEST_F(ServerScriptWeb, PasswordOnlyLoginChecksOneMembersHash) {
    std::string list = "ID\tPassword\tName\r\n";
    for (int m = 1; m <= 2000; ++m)
        list += "M" + std::to_string(m) + "\tpw-" + std::to_string(m * 7919 % 100003) + "\tName " +
                std::to_string(m) + "\r\n";
    SurveySettings s;
    s.HTML_PasswordType = 2;
    s.HTML_PasswordField = "Password";
    s.HTML_IDField = "ID";
    InstallLogin("many", s, list);
    InstallLogin("one", s, "ID\tPassword\tName\r\nM1\tpw-7919\tName 1\r\n");
    // A wrong password against 2,000 members costs what it costs against
    // one: the least processor time of three tries on each, taken in turns.
    // Checking 2,000 SHA-512 hashes takes seconds; one, milliseconds.
    double leastMany = 1e9, leastOne = 1e9;
    for (const char* wrong : {"PW-7919", "pw-x", "nothing"}) {
        for (const char* survey : {"many", "one"}) {
            const std::string name = survey;
            const ScriptRun run = RunAsCgi(server_->CgiFolder() + "/" + name + "_login.pl",
                                           {"REMOTE_ADDR=10.8.0." + std::to_string(name.size()),
                                            "HTTP_REFERER=" + server_->Url("/" + name + "/" + name + ".htm"),
                                            "DOCUMENT_ROOT=" + server_->DocumentRoot(),
                                            "SCRIPT_NAME=/cgi-bin/" + name + "_login.pl"},
                                           FormBody({{"password", wrong}}));
            EXPECT_TRUE(Has(run.output, "That password is not known.")) << name << " " << wrong << run.output;
            double& least = name == "many" ? leastMany : leastOne;
            least = std::min(least, run.cpu);
        }
    }
    EXPECT_LT(leastMany, 3 * leastOne)
        << leastMany << " s of processor time with 2,000 members, " << leastOne << " s with one";
    for (const int m : {1, 1000, 2000}) {
        const HttpReply r = LogIn("many", "pw-" + std::to_string(m * 7919 % 100003), "127.0.0.3");
        EXPECT_TRUE(LoggedIn(r)) << m << r.body;
        EXPECT_TRUE(Has(r.body, "name=\"Respondent_ID\" value=\"M" + std::to_string(m) + "\"")) << m;
    }
}

// The login finds the member file's fields by the generator's rule: blanks
// around a field's name and the setting's letter case do not matter.
TEST_F(ServerScriptWeb, LoginFindsTheFieldsTheGeneratorFound) {
    SurveySettings s;
    s.HTML_PasswordType = 2;
    s.HTML_PasswordField = "password ";
    s.HTML_IDField = " Member ID";
    InstallLogin("blanks", s, " member id \t Password\tName\r\nM001\tred42\tAnn\r\nM002\tblue7\tBob\r\n");
    const std::string stored = Read(Storage() + "/blanks.text");
    EXPECT_FALSE(Has(stored, "red42"));
    EXPECT_FALSE(Has(stored, "Ann"));
    const HttpReply r = LogIn("blanks", "blue7");
    EXPECT_TRUE(LoggedIn(r)) << r.body;
    EXPECT_TRUE(Has(r.body, "name=\"Respondent_ID\" value=\"M002\"")) << r.body;
}

// The login reads the member file from the storage folder only: a copy
// beside the script (where a web server may serve it) is not used.
TEST_F(ServerScriptWeb, MemberFileBesideTheScriptIsNotRead) {
    SurveySettings s;
    s.HTML_FailText = "Wrong password.";
    const std::string login = InstallLogin("beside", server_->Url("/beside/"), s);
    ASSERT_TRUE(ReplaceFile(server_->CgiFolder() + "/beside.text", HashSurveyPassword("open") + "\r\n").Ok);
    const HttpReply r = HttpRequest(login, FormBody({{"password", "open"}}),
                                    {"Referer: " + server_->Url("/beside/beside.htm")});
    EXPECT_TRUE(Has(r.body, "Wrong password.")) << r.body;
}

// Each text answer is cut to what its field can hold, 4000 bytes (or its
// width when wider), at the end of a character; a number is kept whole: cut,
// it would be another number, and the import reports one too wide.
TEST_F(ServerScriptWeb, HugeAnswersAreCutToTheirField) {
    EXPECT_EQ(AnswerCap("A20"), kTextAnswerCap);
    EXPECT_EQ(AnswerCap("A6000"), 6000);
    for (const char* number : {"N1", "N5.2", ""})
        EXPECT_EQ(AnswerCap(number), kAnswerKeptWhole) << number;
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    const struct {
        const char* name;
        const char* format;
        std::string posted, stored;
    } cases[] = {
        {"Q1", "A20", std::string(900000, 'x'), std::string(kTextAnswerCap, 'x')},
        {"Q2", "A6000", std::string(7000, 'y'), std::string(6000, 'y')},
        {"T1", "A20", std::string(3999, 'a') + e, std::string(3999, 'a')},
        {"T2", "A20", std::string(3998, 'a') + euro, std::string(3998, 'a')},
        {"T3", "A20", std::string(3997, 'a') + smile, std::string(3997, 'a')},
        {"T4", "A20", std::string(3998, 'a') + e + "b", std::string(3998, 'a') + e},
        {"T5", "A20", std::string(3996, 'a') + smile + "b", std::string(3996, 'a') + smile},
        {"AGE", "N2", "150", "150"},
        {"CUSTYEARS", "N4", "-1234", "-1234"},
        {"Q3", "N1", std::string(5000, '7'), std::string(5000, '7')},
    };
    ServerScriptValues v;
    v.PagesUtf8 = true;
    for (const auto& c : cases) {
        v.FieldNames.push_back(c.name);
        v.FieldCaps.push_back(AnswerCap(c.format));
    }
    const Survey survey = Install("huge", {}, v);
    Fields fields = PageOne("", survey);
    for (const auto& c : cases) {
        if (c.name == std::string("Q1") || c.name == std::string("Q3"))
            Set(fields, c.name, c.posted);
        else
            fields.push_back({c.name, c.posted});
    }
    const HttpReply r = Post(survey, fields);
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 500);
    const std::vector<std::string> entries = Entries(Read(survey.responses));
    ASSERT_EQ(entries.size(), 1u);
    for (const auto& c : cases) {
        const std::string got = Field(entries[0], c.name);
        EXPECT_TRUE(got == c.stored) << c.name << ": " << got.size() << " bytes ending \""
                                     << got.substr(got.size() > 12 ? got.size() - 12 : 0) << "\", not "
                                     << c.stored.size();
    }
}

// A storage folder inside the document root would hand every answer (and the
// member file and logs) to anyone: both scripts refuse to work with one.
TEST_F(ServerScriptWeb, StorageFolderInsideTheDocumentRootIsRefused) {
    ServerScriptValues v;
    v.ServerStorageFolder = "data/"; // www/cgi-bin/data
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("exposed", {}, v);
    HttpReply r = Post(survey, PageOne("secret answer", survey));
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(Has(r.body, "its storage folder lies inside the web site")) << r.body;
    EXPECT_FALSE(fs::exists(server_->CgiFolder() + "/data/exposed.txt"));
    EXPECT_FALSE(fs::exists(survey.responses));

    r = HttpRequest(InstallLogin("exposed", survey.url, {}, v), FormBody({{"password", "x"}}),
                    {"Referer: " + survey.url + "exposed.htm"});
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(Has(r.body, "its storage folder lies inside the web site")) << r.body;
    // The hosting service's own layout is let through.
    v.StorageInSiteAllowed = true;
    const Survey hosted = Install("hostedexposed", {}, v);
    EXPECT_EQ(Post(hosted, PageOne("hosted", hosted)).status, 200);
    EXPECT_TRUE(fs::exists(server_->CgiFolder() + "/data/hostedexposed.txt"));
}

// The storage folder is refused when its path as written or its real path
// lies in the document root: a link in the web site leading out of it would
// otherwise let the web server hand out the answers stored through it.
TEST_F(ServerScriptWeb, StorageThroughALinkIntoOrOutOfTheSiteIsRefused) {
    const std::string outside = folder_->Path() + "/outside";
    const std::string inside = server_->DocumentRoot() + "/inner";
    fs::create_directories(outside);
    fs::create_directories(inside);
    fs::create_symlink(outside, server_->DocumentRoot() + "/linked");
    fs::create_symlink(inside, folder_->Path() + "/intoweb");
    const struct {
        const char* storage;
        std::string file; // where the answers would land
    } refused[] = {
        {"../linked/", outside + "/viaLinkOut.txt"},            // written inside, really outside
        {"../../intoweb/", inside + "/viaLinkIn.txt"},          // written outside, really inside
        {"../../data/../www/inner/", inside + "/viaDots.txt"},  // ".." back into the site
        {"../../outside/../intoweb/", inside + "/viaBoth.txt"}, // both ways
    };
    const char* names[] = {"viaLinkOut", "viaLinkIn", "viaDots", "viaBoth"};
    for (size_t i = 0; i < std::size(refused); ++i) {
        ServerScriptValues v;
        v.ServerStorageFolder = refused[i].storage;
        const Survey survey = Install(names[i], {}, v);
        const HttpReply r = Post(survey, PageOne("secret answer", survey));
        EXPECT_EQ(r.status, 403) << refused[i].storage << "\n" << r.body;
        EXPECT_TRUE(Has(r.body, "its storage folder lies inside the web site")) << refused[i].storage;
        EXPECT_FALSE(fs::exists(refused[i].file)) << refused[i].storage;
    }
    EXPECT_EQ(HttpRequest(server_->Url("/linked/viaLinkOut.txt"), {}, {}, false).status, 404);
    // The login script keeps its member file and logs there: it refuses too.
    ServerScriptValues lv;
    lv.ServerStorageFolder = "../linked/";
    const HttpReply r = HttpRequest(InstallLogin("viaLinkOut", server_->Url("/viaLinkOut/"), {}, lv),
                                    FormBody({{"password", "x"}}),
                                    {"Referer: " + server_->Url("/viaLinkOut/viaLinkOut.htm")});
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(Has(r.body, "its storage folder lies inside the web site")) << r.body;
    // A folder outside the site, reached through a link that stays outside,
    // is taken.
    fs::create_symlink(outside, folder_->Path() + "/elsewhere");
    ServerScriptValues v;
    v.ServerStorageFolder = "../../elsewhere/";
    const Survey fine = Install("viaLinkBeside", {}, v);
    EXPECT_EQ(Post(fine, PageOne("kept", fine)).status, 200);
    EXPECT_TRUE(Has(Read(outside + "/viaLinkBeside.txt"), "Q1: kept"));
}

// A server that sets no DOCUMENT_ROOT (run here without the web server, as
// such a server would run the script): the site is the folder the survey's
// pages are read from, less the web folder's path; a storage folder in it is
// refused, one beside it taken. When the pages' folder is not known either,
// nothing can be checked and the answers are refused.
TEST_F(ServerScriptWeb, WithoutDocumentRootTheSiteIsFoundFromThePagesFolder) {
    const auto run = [](const Survey& survey, const std::string& body) {
        TempDir scratch;
        scratch.Write("body", body);
        const std::string command =
            "cd '" + server_->CgiFolder() +
            "' && env -i PATH=/usr/bin:/bin REQUEST_METHOD=POST CONTENT_LENGTH=" +
            std::to_string(body.size()) + " REMOTE_ADDR=10.1.2.3 'HTTP_REFERER=" + survey.url +
            "' /usr/bin/perl '" + survey.name + ".pl' < '" + scratch.File("body") + "' 2>&1";
        std::string output;
        FILE* p = popen(command.c_str(), "r");
        if (!p) return output;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            output.append(buffer, n);
        pclose(p);
        return output;
    };
    ServerScriptValues v;
    v.ServerStorageFolder = "data/"; // www/cgi-bin/data
    const Survey exposed = Install("noroot", {}, v);
    std::string out = run(exposed, FormBody(PageOne("secret answer", exposed)));
    EXPECT_TRUE(Has(out, "Status: 403")) << out;
    EXPECT_TRUE(Has(out, "its storage folder lies inside the web site")) << out;
    EXPECT_FALSE(fs::exists(server_->CgiFolder() + "/data/noroot.txt"));

    const Survey beside = Install("norootbeside");
    out = run(beside, FormBody(PageOne("kept", beside)));
    EXPECT_FALSE(Has(out, "Status: 403")) << out;
    EXPECT_TRUE(Has(Read(beside.responses), "Q1: kept")) << out;

    // No pages' folder: the storage folder cannot be checked.
    const Survey unknown = Install("norootunknown");
    {
        SurveySettings settings;
        settings.HTML_Perl = "/usr/bin/perl";
        settings.WebDomain = "127.0.0.1";
        settings.HTML_WebFolderURL = unknown.url;
        settings.HTML_Method = "file";
        ServerScriptValues values;
        values.StudyName = values.PageBaseName = "norootunknown";
        values.InternetExtension = ".txt";
        values.ServerStorageFolder = "../../data/";
        values.ThankYouPageNumber = 3;
        ASSERT_TRUE(WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/orvalis12.pl",
                                    server_->CgiFolder() + "/norootunknown.pl", settings, values)
                        .Ok);
    }
    out = run(unknown, FormBody(PageOne("lost?", unknown)));
    EXPECT_TRUE(Has(out, "Status: 403")) << out;
    EXPECT_TRUE(Has(out, "the web server does not say where its web site lies")) << out;
    EXPECT_FALSE(fs::exists(unknown.responses));
}

// An address left unfinished is not held for good: the claim lapses an hour
// (here, for the test, sixteen seconds) after its respondent's last post, and
// until then that respondent goes on while a new start from the address is
// refused. After the lapse a new respondent may start and holds the address
// in turn. The waits are measured from the posts' own times, and each
// question is asked several seconds away from the lapse, so that a slow
// post on a busy machine cannot turn one answer into the other.
TEST_F(ServerScriptWeb, AnUnfinishedClaimLapsesAndItsRespondentMayGoOnBeforeThat) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("household", s, v);
    const std::string scriptPath = server_->CgiFolder() + "/household.pl";
    std::string script = Read(scriptPath);
    const size_t lapse = script.find("my $ClaimLapse = 3600;");
    ASSERT_NE(lapse, std::string::npos) << "the claim lapses after an hour";
    constexpr int kLapse = 16;
    script.replace(lapse, std::string("my $ClaimLapse = 3600;").size(),
                   "my $ClaimLapse = " + std::to_string(kLapse) + ";");
    ASSERT_TRUE(ReplaceFile(scriptPath, script).Ok);

    using Clock = std::chrono::steady_clock;
    const auto page = [&](const std::string& id, const std::string& token, int n) {
        Fields fields = PageOne("answer " + std::to_string(n), survey);
        Set(fields, "currentpage", std::to_string(n));
        fields.insert(fields.end(), {{"Respondent_ID", id}, {"login_token", token}});
        return Post(survey, fields);
    };
    const auto secondsSince = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    HttpReply r = Post(survey, PageOne("first", survey));
    // The claim's time is at the latest now (the script counts whole seconds).
    const auto firstPost = Clock::now();
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string first = Hidden(r.body, "Respondent_ID"), firstToken = Hidden(r.body, "login_token");
    r = Post(survey, PageOne("second", survey));
    EXPECT_EQ(r.status, 403);
    EXPECT_TRUE(Has(r.body, "already been started from your address")) << r.body;
    // Half the lapse on, the first respondent goes on, which renews the claim.
    std::this_thread::sleep_until(firstPost + std::chrono::seconds(kLapse / 2));
    const auto renewalSent = Clock::now();
    r = page(first, firstToken, 2);
    const auto renewed = Clock::now();
    EXPECT_EQ(r.status, 200) << r.body;
    // Past the lapse counted from the first post, within it counted from
    // the renewal: still refused.
    std::this_thread::sleep_until(firstPost + std::chrono::milliseconds(kLapse * 1000 + 1500));
    const double sinceRenewal = secondsSince(renewalSent);
    r = Post(survey, PageOne("too early", survey));
    EXPECT_EQ(r.status, 403) << "the claim runs from the last post\n" << r.body;
    EXPECT_LT(sinceRenewal, kLapse - 1) << "the machine was too slow for the question to be asked";
    // Left for longer than the lapse after the renewal: a new respondent
    // starts and holds it.
    std::this_thread::sleep_until(renewed + std::chrono::milliseconds(kLapse * 1000 + 1500));
    r = Post(survey, PageOne("next", survey));
    ASSERT_EQ(r.status, 200) << r.body;
    const std::string next = Hidden(r.body, "Respondent_ID");
    EXPECT_NE(next, first);
    r = Post(survey, PageOne("third", survey));
    EXPECT_EQ(r.status, 403) << r.body;
    r = page(first, firstToken, 2);
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_TRUE(Has(r.body, "already been started from your address")) << r.body;
    std::vector<std::string> ids;
    for (const std::string& e : Entries(Read(survey.responses)))
        ids.push_back(Field(e, "Respondent_ID"));
    EXPECT_EQ(ids, (std::vector<std::string>{first, first, next}));
}

// The address control looks an address up by its key: a post costs the same
// whatever number of addresses came before (here 300,000, from an older
// script's log, read into the index once), and the address log is not read
// at every post. The cost is the processor time of posts run as the server
// runs the script, taken in turns on both surveys.
TEST_F(ServerScriptWeb, AddressLookUpCostsTheSameHoweverManyAddressesCameBefore) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey crowded = Install("manyaddresses", s, v);
    const Survey fresh = Install("fewaddresses", s, v);
    fs::create_directories(Storage());
    ASSERT_TRUE(ReplaceFile(Storage() + "/manyaddresses_IP.log", AddressLog(300000)).Ok);
    // The first post reads the old log into the index; what it said holds.
    HttpReply r = Post(crowded, PageOne("first", crowded), {}, "127.0.0.8");
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_TRUE(Has(r.body, "already been completed from your address")) << r.body;
    r = Post(crowded, PageOne("held", crowded), {}, "127.0.0.9");
    EXPECT_TRUE(Has(r.body, "already been started from your address")) << r.body;
    EXPECT_EQ(Post(fresh, PageOne("first", fresh), {}, "127.0.0.8").status, 200);

    std::vector<double> crowdedCost, freshCost;
    for (int i = 0; i < 9; ++i) {
        for (const Survey* survey : {&crowded, &fresh}) {
            const ScriptRun run = RunAsCgi(server_->CgiFolder() + "/" + survey->name + ".pl",
                                           {"REMOTE_ADDR=10.2.0." + std::to_string(i + 1),
                                            "HTTP_REFERER=" + survey->url + survey->name + "_1.htm",
                                            "DOCUMENT_ROOT=" + server_->DocumentRoot(),
                                            "SCRIPT_NAME=/cgi-bin/" + survey->name + ".pl"},
                                           FormBody(PageOne("n" + std::to_string(i), *survey)));
            EXPECT_TRUE(Has(run.output, "You said")) << run.output;
            (survey == &crowded ? crowdedCost : freshCost).push_back(run.cpu);
        }
    }
    EXPECT_LT(Median(crowdedCost), 3 * Median(freshCost))
        << "median processor time of a post " << Median(crowdedCost) << " s with 300,000 addresses, "
        << Median(freshCost) << " s with none";
    EXPECT_FALSE(fs::exists(Storage() + "/manyaddresses_IP.log")) << "the old log is read once";
}

// The one-time import of an older script's address log goes into a
// temporary index that takes the index's name only once whole: cut short
// (here its script is stopped, as a time limit on scripts would), it leaves
// no index and the log, and the next post goes on with it to the end, so
// that what the log's last lines say holds.
TEST_F(ServerScriptWeb, AnAddressLogImportCutShortGoesOnUntilWhole) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("cutshort", s, v);
    fs::create_directories(Storage());
    const std::string log = Storage() + "/cutshort_IP.log", index = Storage() + "/cutshort_IP";
    ASSERT_TRUE(ReplaceFile(log, AddressLog(400000)).Ok);
    HttpReply cut;
    std::thread first([&] { cut = Post(survey, PageOne("first", survey), {}, "127.0.0.8"); });
    // Stopped once the import is under way (a deadline that only catches a
    // hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    std::error_code ec;
    const auto importing = [&] {
        const auto size = fs::file_size(index + ".new.pag", ec);
        return !ec && size >= (1u << 18);
    };
    while (!importing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int stopped = KillScript("cutshort.pl");
    first.join();
    ASSERT_EQ(stopped, 1);
    EXPECT_NE(cut.status, 200) << cut.body;
    EXPECT_FALSE(fs::exists(index + ".pag")) << "no index from a cut import";
    EXPECT_TRUE(fs::exists(log));

    HttpReply r = Post(survey, PageOne("again", survey), {}, "127.0.0.8");
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_TRUE(Has(r.body, "already been completed from your address")) << r.body;
    r = Post(survey, PageOne("held", survey), {}, "127.0.0.9");
    EXPECT_TRUE(Has(r.body, "already been started from your address")) << r.body;
    EXPECT_EQ(Post(survey, PageOne("new", survey), {}, "127.0.0.10").status, 200);
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(fs::exists(index + ".new.pag"));
    // An address of the log's middle holds too.
    EXPECT_EQ(IndexRecords(index)["2001:db8::3:dafa"], "ID0252666\tfinished");
}

// A line of an older script's file that no record of the index can hold (a
// damaged line: an address or ID thousands of characters long) is left out
// and counted in the server's error log; the lines around it are read in,
// and the survey answers.
TEST_F(ServerScriptWeb, AnOldFilesLineTooLongForTheIndexIsLeftOut) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("longline", s, v);
    InstallPasswordLogin("longtries");
    const long now = static_cast<long>(std::time(nullptr));
    const std::string huge(2000, '7');
    // The line goes in the middle, past the import's first marks.
    const auto withLine = [](std::string text, const std::string& line) {
        size_t at = 0;
        for (int n = 0; n < 1500; ++n)
            at = text.find('\n', at) + 1;
        return text.insert(at, line);
    };
    std::string tries;
    for (int i = 0; i < 3000; ++i)
        tries += "+127.1." + std::to_string(i / 256) + "." + std::to_string(i % 256) + "\t0\t" +
                 std::to_string(now - 600) + "\n";
    tries += "127.0.9.1\t10\t" + std::to_string(now - 60) + "\n";
    const struct {
        const char* what;
        bool login;
        std::string text, key, record;
    } cases[] = {
        {"an address", false, withLine(AddressLog(3000), huge + "\tIDLONG\tfinished\r\n"), "2001:db8::0:bb7",
         "ID0002999\tfinished"},
        {"an ID", false, withLine(AddressLog(3000), "127.0.0.7\t" + huge + "\tstarted\r\n"),
         "2001:db8::0:bb7", "ID0002999\tfinished"},
        {"an address of the tries file", true,
         withLine(tries, huge + "\t5\t" + std::to_string(now - 60) + "\n"), "127.1.11.183",
         "0\t0\t" + std::to_string(now - 600) + "\t0\t0\t"},
    };
    for (const auto& c : cases) {
        const std::string name = c.login ? "longtries" : "longline";
        const std::string file = Storage() + "/" + name + (c.login ? "_tries.txt" : "_IP.log");
        const std::string index = Storage() + "/" + name + (c.login ? "_tries" : "_IP");
        const std::string script = name + (c.login ? "_login.pl" : ".pl");
        fs::remove(index + ".dir");
        fs::remove(index + ".pag");
        ASSERT_TRUE(ReplaceFile(file, c.text).Ok);
        // The first use reads the file in, run here as the server runs it
        // to see what it tells the server's error log.
        const ScriptRun first =
            RunAsCgi(server_->CgiFolder() + "/" + script,
                     {std::string("REMOTE_ADDR=") + (c.login ? "127.0.9.200" : "127.0.0.8"),
                      "HTTP_REFERER=" + (c.login ? server_->Url("/longtries/longtries.htm")
                                                 : survey.url + "longline_1.htm"),
                      "DOCUMENT_ROOT=" + server_->DocumentRoot(), "SCRIPT_NAME=/cgi-bin/" + script},
                     c.login ? FormBody({{"password", "right"}}) : FormBody(PageOne("first", survey)));
        EXPECT_TRUE(Has(first.output, c.login ? "login_token" : "already been completed from your address"))
            << c.what << "\n"
            << first.output.substr(0, 400);
        EXPECT_TRUE(Has(first.output, "lines left out, too long for the index: 1"))
            << c.what << "\n"
            << first.output.substr(0, 400);
        EXPECT_FALSE(fs::exists(file)) << c.what << ": read once";
        EXPECT_EQ(IndexRecords(index)[c.key], c.record) << c.what << ": a line after it";
        // What the file said holds, and the survey goes on.
        if (c.login) {
            EXPECT_TRUE(Has(LogIn(name, "right", "127.0.9.1").body,
                            "Too many wrong passwords have been tried from your address."))
                << c.what;
            EXPECT_TRUE(LoggedIn(LogIn(name, "right", "127.0.9.202"))) << c.what;
        } else {
            EXPECT_TRUE(Has(Post(survey, PageOne("held", survey), {}, "127.0.0.9").body,
                            "already been started from your address"))
                << c.what;
            EXPECT_EQ(Post(survey, PageOne("new", survey), {}, "127.0.0.20").status, 200) << c.what;
        }
    }
}

// An import killed anywhere (as a time limit on scripts kills it) loses no
// record. A kill between the two writes of an index page's split loses the
// records of the page not yet written, records of lines read long before:
// here, after each kill that left the file still being read, some records
// the import had written are taken out, as such a kill leaves them. Before
// the index takes its place, every line of the file has its record.
TEST_F(ServerScriptWeb, AnImportKilledAnywhereLosesNoRecord) {
    SurveySettings s;
    s.HTML_IPControl = 1;
    ServerScriptValues v;
    v.LoginKey = NewLoginKey();
    const Survey survey = Install("killedlog", s, v);
    InstallPasswordLogin("killedtries");
    const long now = static_cast<long>(std::time(nullptr));
    constexpr int kAddresses = 300000, kTries = 150000;
    std::map<std::string, std::string> logRecords, triesRecords;
    for (int i = 0; i < kAddresses; ++i) {
        char key[40], id[16];
        std::snprintf(key, sizeof key, "2001:db8::%x:%x", i >> 16, i & 0xFFFF);
        std::snprintf(id, sizeof id, "ID%07d", i);
        logRecords[key] = std::string(id) + "\tfinished";
    }
    logRecords["127.0.0.8"] = "\tfinished";
    std::string tries;
    for (int i = 0; i < kTries; ++i) {
        const std::string key = "127." + std::to_string(1 + i / 65536) + "." + std::to_string(i / 256 % 256) +
                                "." + std::to_string(i % 256);
        tries += "+" + key + "\t0\t" + std::to_string(now - 600) + "\n";
        triesRecords[key] = "0\t0\t" + std::to_string(now - 600) + "\t0\t0\t";
    }
    tries += "127.0.9.1\t10\t" + std::to_string(now - 60) + "\n";
    triesRecords["127.0.9.1"] = "10\t" + std::to_string(now - 60) + "\t0\t0\t0\t";
    const struct {
        const char* what;
        bool login;
        std::string text, last;
        const std::map<std::string, std::string>& records;
    } cases[] = {
        {"the address log", false, AddressLog(kAddresses), "127.0.0.8", logRecords},
        {"the tries file", true, tries, "127.0.9.1", triesRecords},
    };
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (const auto& c : cases) {
        const std::string name = c.login ? "killedtries" : "killedlog";
        const std::string file = Storage() + "/" + name + (c.login ? "_tries.txt" : "_IP.log");
        const std::string index = Storage() + "/" + name + (c.login ? "_tries" : "_IP");
        ASSERT_TRUE(ReplaceFile(file, c.text).Ok);
        const auto use = [&] {
            return c.login ? LogIn(name, "right", "127.0.9.200")
                           : Post(survey, PageOne("first", survey), {}, "127.0.0.8");
        };
        std::vector<std::string> keys;
        for (const auto& r : c.records)
            keys.push_back(r.first);
        int kills = 0, takenOut = 0;
        for (int round = 0; round < 8 && fs::exists(file); ++round) {
            HttpReply reply;
            std::thread first([&] { reply = use(); });
            // Killed a random while after the import is under way (a deadline
            // that only catches a hang).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            while (!fs::exists(index + ".new.pag") && fs::exists(file) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution(0, 700)(random)));
            kills += KillScript(name + (c.login ? "_login.pl" : ".pl"));
            first.join();
            const std::string building = index + ".new";
            if (!fs::exists(building + ".pag") || RunPerl("tie(my %h, q(SDBM_File), $ARGV[0], O_RDONLY, 0) "
                                                          "or exit; print exists $h{$ARGV[1]} ? 1 : 0",
                                                          {building, c.last}) != "0")
                continue;
            std::vector<std::string> lost = {building};
            for (int n = 0; n < 20; ++n)
                lost.push_back(keys[std::uniform_int_distribution<size_t>(0, keys.size() - 1)(random)]);
            takenOut += std::stoi(
                "0" + RunPerl("tie(my %h, q(SDBM_File), shift, O_RDWR, 0) or exit; my $n = 0; "
                              "for (@ARGV) { next unless exists $h{$_}; delete $h{$_}; $n++ } print $n",
                              lost));
        }
        EXPECT_GT(kills, 0) << c.what;
        EXPECT_GT(takenOut, 0) << c.what << ": a kill fell while the file was being read";
        const HttpReply last = use();
        EXPECT_TRUE(c.login ? LoggedIn(last) : Has(last.body, "already been completed from your address"))
            << c.what << last.status << last.body;
        EXPECT_FALSE(fs::exists(file)) << c.what;
        EXPECT_FALSE(fs::exists(index + ".new.pag")) << c.what;
        const std::map<std::string, std::string> records = IndexRecords(index);
        std::vector<std::string> missing;
        for (const auto& [key, record] : c.records) {
            const auto found = records.find(key);
            if (found == records.end() || found->second != record) missing.push_back(key);
        }
        EXPECT_TRUE(missing.empty()) << c.what << ": " << missing.size()
                                     << " lines without their record after " << kills << " kills, "
                                     << takenOut << " records taken out, first " << missing[0];
    }
}

// A text answer is cut at its field's cap by the encoding the pages declare:
// on Windows-1252 pages every byte is a whole character, on UTF-8 pages a
// character is not split; on either, a character reference a browser sends
// for a character the page cannot hold ("&#26085;") is kept whole or left out
// whole.
TEST_F(ServerScriptWeb, AnswersAreCutByThePagesEncodingNeverInsideAReference) {
    const std::string a3999(3999, 'a'), a3995(3995, 'a'), a3992(3992, 'a'), a3996(3996, 'a');
    const struct {
        bool utf8;
        std::string posted, stored;
    } cases[] = {
        {false, a3999 + "\xE9", a3999 + "\xE9"},         // "é" the 4,000th character
        {false, a3999 + "\xE9\xE9", a3999 + "\xE9"},     // one too many
        {false, a3995 + "&#26085;", a3995},              // a reference across the cap
        {false, a3992 + "&#26085;", a3992 + "&#26085;"}, // one that ends at the cap
        {false, a3996 + "&#x65E5;", a3996},              // a hexadecimal one
        {false, a3995 + "&amp; more", a3995 + "&amp;"},  // not a number: cut as text
        {true, a3995 + "&#26085;", a3995},               // UTF-8 pages alike
        {true, a3999 + "\xC3\xA9", a3999},               // and no half characters
        {true, std::string(3998, 'a') + "\xC3\xA9", std::string(3998, 'a') + "\xC3\xA9"},
    };
    for (const bool utf8 : {false, true}) {
        ServerScriptValues v;
        v.PagesUtf8 = utf8;
        std::vector<const std::string*> stored;
        int k = 0;
        for (const auto& c : cases) {
            if (c.utf8 != utf8) continue;
            v.FieldNames.push_back("T" + std::to_string(++k));
            v.FieldCaps.push_back(AnswerCap("A20"));
            stored.push_back(&c.stored);
        }
        const std::string name = utf8 ? "capsutf8" : "caps1252";
        const Survey survey = Install(name, {}, v);
        Fields fields = PageOne("", survey);
        k = 0;
        for (const auto& c : cases)
            if (c.utf8 == utf8) fields.push_back({"T" + std::to_string(++k), c.posted});
        const HttpReply r = Post(survey, fields);
        ASSERT_EQ(r.status, 200) << r.body.substr(0, 500);
        const std::vector<std::string> entries = Entries(Read(survey.responses));
        ASSERT_EQ(entries.size(), 1u);
        for (size_t i = 0; i < stored.size(); ++i) {
            const std::string got = Field(entries[0], "T" + std::to_string(i + 1));
            EXPECT_TRUE(got == *stored[i])
                << name << " T" << i + 1 << ": " << got.size() << " bytes ending \""
                << got.substr(got.size() > 12 ? got.size() - 12 : 0) << "\", not " << stored[i]->size();
        }
    }
}

// Under a user's folder ("/~alice/", served from home/alice/public_html) the
// server names the main site in DOCUMENT_ROOT: the storage folder is checked
// against the folder the script is served from too, so one inside the user's
// site is refused and one beside it taken.
TEST_F(ServerScriptWeb, StorageInsideTheSiteTheScriptIsServedFromIsRefused) {
    const std::string site = server_->UserFolder("alice");
    const struct {
        const char* name;
        const char* storage;
        bool refused;
        std::string file;
    } cases[] = {
        {"userinside", "../data/", true, site + "/data/userinside.txt"},
        {"userdots", "../../public_html/private/", true, site + "/private/userdots.txt"},
        {"userbeside", "../../data/", false, site + "/../data/userbeside.txt"},
    };
    for (const auto& c : cases) {
        const std::string url = server_->Url("/~alice/" + std::string(c.name) + "/");
        fs::create_directories(site + "/" + c.name);
        fs::create_directories(site + "/cgi-bin");
        SurveySettings s;
        s.HTML_Perl = "/usr/bin/perl";
        s.WebDomain = "127.0.0.1";
        s.HTML_WebFolderURL = url;
        s.HTML_Method = "file";
        ServerScriptValues v;
        v.StudyName = v.PageBaseName = c.name;
        v.InternetExtension = ".txt";
        v.ServerStorageFolder = c.storage;
        v.PageFolder = "../" + std::string(c.name) + "/";
        v.ThankYouPageNumber = 3;
        const std::string script = site + "/cgi-bin/" + c.name + ".pl";
        ASSERT_TRUE(WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/orvalis12.pl", script, s, v).Ok);
        Survey survey;
        survey.name = c.name;
        survey.url = url;
        survey.script = server_->Url("/~alice/cgi-bin/" + std::string(c.name) + ".pl");
        survey.pages = site + "/" + c.name;
        WritePage(survey, 2, "<p>Next page.</p>\r\n");
        const HttpReply r = Post(survey, PageOne("private answer", survey));
        if (c.refused) {
            EXPECT_EQ(r.status, 403) << c.storage << "\n" << r.body;
            EXPECT_TRUE(Has(r.body, "its storage folder lies inside the web site")) << c.storage << r.body;
            EXPECT_FALSE(fs::exists(c.file)) << c.storage;
        } else {
            EXPECT_EQ(r.status, 200) << c.storage << "\n" << r.body;
            EXPECT_TRUE(Has(Read(c.file), "Q1: private answer")) << c.storage;
        }
    }
}

// An alias ("/survey/" for a folder outside the document root, as Apache's
// Alias makes one) names its own folder; run here as such a server runs the
// script, with its DOCUMENT_ROOT still the main site's. The folder the alias
// serves is the script's folder less the address's folders, or, when an
// alias has the folder's own name, that folder.
TEST_F(ServerScriptWeb, StorageInsideAnAliasedFolderIsRefused) {
    const std::string top = folder_->Path();
    const struct {
        const char* alias;  // the address's first folder
        const char* folder; // the folder it serves, under the temporary folder
        const char* storage;
        bool refused;
    } cases[] = {
        {"survey", "aliased", "../data/", true}, // aliased/data: served
        {"survey", "aliased", "../../outside/", false},
        {"named", "named", "../data/", true}, // the alias has the folder's name
        {"named", "named", "../../outside/", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "alias" + std::to_string(++n);
        const std::string scripts = top + "/" + c.folder + "/cgi-bin";
        fs::create_directories(scripts);
        SurveySettings s;
        s.HTML_Perl = "/usr/bin/perl";
        s.WebDomain = "127.0.0.1";
        s.HTML_WebFolderURL = server_->Url("/" + std::string(c.alias) + "/");
        s.HTML_Method = "file";
        ServerScriptValues v;
        v.StudyName = v.PageBaseName = name;
        v.InternetExtension = ".txt";
        v.ServerStorageFolder = c.storage;
        v.PageFolder = "../";
        ASSERT_TRUE(WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/orvalis12.pl",
                                    scripts + "/" + name + ".pl", s, v)
                        .Ok);
        TempDir scratch;
        const std::string body = FormBody({{"currentpage", "1"}, {"Q1", "private answer"}});
        scratch.Write("body", body);
        const std::string command =
            "cd '" + scripts + "' && env -i PATH=/usr/bin:/bin REQUEST_METHOD=POST CONTENT_LENGTH=" +
            std::to_string(body.size()) + " REMOTE_ADDR=10.1.2.3 'HTTP_REFERER=" + s.HTML_WebFolderURL +
            "' 'DOCUMENT_ROOT=" + server_->DocumentRoot() + "' 'SCRIPT_FILENAME=" + scripts + "/" + name +
            ".pl' 'SCRIPT_NAME=/" + c.alias + "/cgi-bin/" + name + ".pl' /usr/bin/perl '" + name +
            ".pl' < '" + scratch.File("body") + "' 2>&1";
        std::string output;
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            output.append(buffer, got);
        pclose(p);
        const std::string stored =
            fs::path(scripts + "/" + c.storage + "/" + name + ".txt").lexically_normal();
        if (c.refused) {
            EXPECT_TRUE(Has(output, "its storage folder lies inside the web site")) << c.storage << output;
            EXPECT_FALSE(fs::exists(stored)) << stored;
        } else {
            EXPECT_FALSE(Has(output, "Status: 403")) << c.storage << output;
            EXPECT_TRUE(Has(Read(stored), "Q1: private answer")) << stored << "\n" << output;
        }
    }
}

// The folder of the survey's pages is served, under whatever alias: with the
// pages under one alias and the scripts under another (neither in the
// document root), a storage folder inside the pages' folder, as written or
// through a link, is refused by the survey script and the login script
// alike; one beside it is taken.
TEST_F(ServerScriptWeb, StorageInsideThePagesFolderIsRefused) {
    const std::string top = folder_->Path() + "/split";
    fs::create_directories(top + "/pagesite");
    fs::create_directories(top + "/scriptsite");
    fs::create_directories(top + "/pagesite/inner");
    fs::create_directory_symlink(top + "/pagesite/inner", top + "/linked");
    const struct {
        const char* storage;
        bool refused;
    } cases[] = {
        {"../pagesite/data/", true},
        {"../linked/", true},
        {"../private/", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "split" + std::to_string(++n);
        SurveySettings s;
        s.HTML_Perl = "/usr/bin/perl";
        s.WebDomain = "127.0.0.1";
        s.HTML_WebFolderURL = server_->Url("/pages/");
        s.HTML_Method = "file";
        ServerScriptValues v;
        v.StudyName = v.PageBaseName = name;
        v.InternetExtension = ".txt";
        v.ServerStorageFolder = c.storage;
        v.PageFolder = "../pagesite/";
        v.LoginKey = NewLoginKey();
        const std::string script = top + "/scriptsite/" + name + ".pl",
                          login = top + "/scriptsite/" + name + "_login.pl";
        ASSERT_TRUE(WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/orvalis12.pl", script, s, v).Ok);
        s.HTML_PasswordType = 1;
        ASSERT_TRUE(WritePerlScript(std::string(ORVALIS_SHARE_DIR) + "/password.pl", login, s, v).Ok);
        const std::vector<std::string> env{"REMOTE_ADDR=10.1.2.3", "HTTP_REFERER=" + s.HTML_WebFolderURL,
                                           "DOCUMENT_ROOT=" + server_->DocumentRoot()};
        std::vector<std::string> surveyEnv = env, loginEnv = env;
        surveyEnv.push_back("SCRIPT_NAME=/scripts/" + name + ".pl");
        loginEnv.push_back("SCRIPT_NAME=/scripts/" + name + "_login.pl");
        const std::string answers =
            RunAsCgi(script, surveyEnv, FormBody({{"currentpage", "1"}, {"Q1", "private"}})).output;
        const std::string logins = RunAsCgi(login, loginEnv, FormBody({{"password", "x"}})).output;
        const std::string stored =
            fs::path(top + "/scriptsite/" + c.storage + name + ".txt").lexically_normal();
        for (const std::string* output : {&answers, &logins})
            EXPECT_EQ(Has(*output, "its storage folder lies inside the web site"), c.refused)
                << c.storage << *output;
        EXPECT_EQ(fs::exists(stored), !c.refused) << stored << "\n" << answers;
    }
}
