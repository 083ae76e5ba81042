#include "email/InvitationRun.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "base/Encoding.h"
#include "base/NumberText.h"
#include "base/Paths.h"
#include "base/SafeFile.h"
#include "base/StringFunctions.h"
#include "email/ListFile.h"
#include "email/Personalise.h"

namespace {

std::string Stem(const std::string& path) {
    return path.size() >= 4 ? path.substr(0, path.size() - 4) : path;
}

std::string Clock(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &local);
    return buffer;
}

// A count as the log and the status line write it: a blank, then the digits.
std::string Blank(int64_t n) {
    return " " + IntegerText(n);
}

} // namespace

std::string SendLogPath(const std::string& listPath) {
    return Stem(listPath) + ".log";
}

std::string FailedLinesPath(const std::string& listPath) {
    const std::string tail = listPath.size() >= 4 ? listPath.substr(listPath.size() - 4) : std::string();
    return Stem(listPath) + "-FAILED" + tail;
}

bool InvitationRun::Begin(const InvitationSetup& setup, std::string& error) {
    *this = InvitationRun();
    setup_ = setup;
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"sender address", &setup.fromAddress},
          {"sender name", &setup.fromName},
          {"reply-to address", &setup.replyTo},
          {"subject", &setup.subject}}) {
        error = HeaderValueProblem(name, *value);
        if (!error.empty()) return false;
    }
    error = SmtpSettingsProblem(setup.smtp);
    if (!error.empty()) return false;
    if (!ReadWholeFile(setup.bodyPath, body_, &error)) return false;
    // HTML is told by the file's name in any letter case.
    html_ = LowerCase(setup.bodyPath).find(".htm") != std::string::npos;
    std::vector<std::string> files = setup.attachments;
    if (html_) CollectImageAttachments(body_, setup.bodyPath, files, warnings_);
    if (!LoadAttachments(files, attachments_, error)) return false;
    if (!ReadListLines(setup.listPath, records_, error)) return false;
    if (setup.headerRow && !records_.empty()) {
        const std::string header = records_.front();
        records_.erase(records_.begin());
        const char d =
            (header.find('\t') != std::string::npos || header.find(',') == std::string::npos) ? '\t' : ',';
        size_t start = 0;
        while (start < header.size() && headerNames_.size() <= kMaxListFields) {
            const size_t end = header.find(d, start);
            headerNames_.push_back(
                header.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        setup_.headerRow = true;
        headerLine_ = header;
    }
    logPath_ = SendLogPath(setup.listPath);
    failedPath_ = FailedLinesPath(setup.listPath);
    firstRecord_ = setup.startingRecord;
    fromFirstRecord_ = setup.startingRecord <= 1 && setup.testAddress.empty();
    const std::string date = setup.sessionDate.empty() ? Clock("%m/%d/%Y") : setup.sessionDate;
    Log("<=== SESSION START ===>  " + date);
    Log("SENDING TO: " + setup.listPath);
    Log("EMAIL BODY: " + setup.bodyPath);
    Log("APPARENT SENDER: \"" + setup.fromName + "\" <" + setup.fromAddress + ">");
    Log("SUBJECT: " + setup.subject);
    Log("URL TO SURVEY: " + setup.url + (setup.includeId ? "?id=xxxxxxxxx" : ""));
    smtp_ = std::make_unique<SmtpSession>(setup.smtp);
    begun_ = true;
    return true;
}

void InvitationRun::Log(const std::string& line) {
    if (FileResult r = AppendToFile(logPath_, line + "\r\n"); !r && !logFailed_) {
        logFailed_ = true;
        warnings_ += "The send log was not written. " + r.Message + "\r\n";
    }
}

void InvitationRun::AppendFailedLine(const std::string& line) {
    std::string text;
    if (setup_.headerRow && !PathExists(failedPath_)) text = headerLine_ + "\r\n";
    if (FileResult r = AppendToFile(failedPath_, text + line + "\r\n"); !r && !failedLinesFailed_) {
        failedLinesFailed_ = true;
        warnings_ += "The failed lines were not written. " + r.Message + "\r\n";
    }
}

RunState InvitationRun::Send(TaskControl& control, const InvitationSetup& entries) {
    stopMessage_.clear();
    if (!begun_ || state_ == RunState::Finished) return state_;
    const bool resumed = state_ == RunState::Paused;
    state_ = RunState::Sending;
    if (resumed) smtp_->Reconnect(setup_.delayMilliseconds > 0);
    const int64_t total = static_cast<int64_t>(records_.size());
    auto pause = [&] {
        state_ = RunState::Paused;
        status_ = "Paused:       Next Record To Send =" + Blank(recordNumber_ + 1);
        control.ReportStatus(status_);
        return state_;
    };
    for (;;) {
        if (setup_.limitPerConnection > 0 && recordNumber_ % setup_.limitPerConnection == 0)
            smtp_->Reconnect(setup_.delayMilliseconds > 0);
        if (next_ >= records_.size()) break;
        const std::string& line = records_[next_++];
        ++recordNumber_;
        if (recordNumber_ == 1) {
            delimiter_ = DetectDelimiter(line, 0);
            if (delimiter_ == 0) {
                delimiter_ = '\t';
                if (entries.includeId) {
                    stopMessage_ =
                        "The e-mail address file that you are sending to does not contain ID numbers.";
                    aborted_ = true;
                    break;
                }
            }
        }
        if (recordNumber_ < entries.startingRecord) continue;
        const std::vector<std::string> fields = ExtractFromPlainText(line, delimiter_);
        bool skip = false;
        const std::string address =
            PurifyAddressForSending(entries.testAddress.empty() ? fields[1] : entries.testAddress, skip);
        if (IsAllBlanks(address)) continue;
        const std::string logTail = "\t" + Clock("%H:%M:%S") + "\t";
        if (skip) {
            ++failed_;
            warnings_ +=
                "Skipped e-mail address in record" + Blank(recordNumber_) + " - E-mail: " + address + "\r\n";
            Log(PrintNumber(static_cast<double>(recordNumber_)) + logTail + "FAILED\t" + address);
            AppendFailedLine(line);
            continue;
        }
        std::string id = fields[2];
        if (!id.empty()) id = PurifyIdForSending(id, recordNumber_, warnings_);
        PersonaliseInput in;
        in.url = entries.url;
        in.includeId = entries.includeId;
        in.id = id;
        in.address = address;
        in.html = html_;
        in.fields = &fields;
        in.headerNames = &headerNames_;
        in.bodyFromHtmlFile = html_;
        MailMessage message;
        message.fromAddress = Cp1252ToUtf8(setup_.fromAddress);
        message.fromName = Cp1252ToUtf8(setup_.fromName);
        message.replyTo = Cp1252ToUtf8(setup_.replyTo);
        message.toAddress = Cp1252ToUtf8(address);
        message.subject = Cp1252ToUtf8(setup_.subject);
        message.body = Cp1252ToUtf8(PersonaliseBody(body_, in));
        message.html = html_;
        message.priority = setup_.priority;
        message.attachments = &attachments_;
        std::string problem;
        const std::string mime = BuildMimeMessage(message, problem);
        status_ = "Sending Message #" + Blank(recordNumber_) + " to:    " + address;
        control.ReportStatus(status_);
        control.ReportProgress(recordNumber_, total);
        SmtpResult result;
        if (mime.empty()) {
            result = {SmtpOutcome::Rejected, problem, 0};
        } else {
            if (setup_.delayMilliseconds > 0) smtp_->Reconnect(true);
            result = smtp_->Send(message.fromAddress, message.toAddress, mime);
        }
        if (result.Outcome == SmtpOutcome::ConnectionLost || result.Outcome == SmtpOutcome::SetupFailed) {
            // Not delivered: this record is read again when the run goes on.
            --next_;
            --recordNumber_;
            stopMessage_ = "The message to " + address + " could not be sent: " + result.Message;
            return pause();
        }
        if (result.Outcome == SmtpOutcome::Rejected) {
            ++failed_;
            warnings_ += "Skipped email record" + Blank(recordNumber_) + " - E-mail: " + address +
                         " - Error: " + result.Message + "\r\n";
            Log(PrintNumber(static_cast<double>(recordNumber_)) + logTail + "FAILED\t" + address);
            AppendFailedLine(line);
        } else {
            ++sent_;
            Log(PrintNumber(static_cast<double>(recordNumber_)) + logTail + "OK\t" + address);
        }
        if (!entries.testAddress.empty()) {
            testRun_ = true;
            break;
        }
        if (control.StopRequested()) return pause();
        if (setup_.delayMilliseconds > 0) {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(setup_.delayMilliseconds);
            while (std::chrono::steady_clock::now() < until) {
                if (control.StopRequested()) return pause();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    End();
    return state_;
}

void InvitationRun::End() {
    state_ = RunState::Finished;
    smtp_.reset();
    status_ =
        "Finished:       Successful E-Mails =" + Blank(sent_) + "      Failed E-Mails =" + Blank(failed_);
    Log("<=== SESSION END ===>  Sent:" + Blank(sent_) + "   Failed:" + Blank(failed_) + "\r\n");
    // The failed lines of an earlier run go only when this run went through
    // the whole list from its first record without a failure.
    if (failed_ == 0 && fromFirstRecord_ && !testRun_ && !aborted_) std::remove(failedPath_.c_str());
}

std::string InvitationRun::ReportText() const {
    return "Warnings & Errors\r\n\r\n" + warnings_ + "\r\n\r\n" +
           "Record number of first e-mail =" + Blank(firstRecord_) + "\r\n" +
           "Record number of last e-mail =" + Blank(recordNumber_) + "\r\n" +
           "E-mails sent =" + Blank(sent_) + "\r\n" + "E-mails skipped =" + Blank(failed_) + "\r\n";
}
