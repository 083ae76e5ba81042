#pragma once
// One invitation run: every record of an e-mail list gets its personalised
// message over SMTP, each one written to the send log ("OK" or "FAILED"),
// the lines of failed records gathered in the failed-lines file. The run is a
// job of the task control: a stop request pauses it after the current
// message, and a server that stops answering pauses it before the record it
// was sending; either way Send goes on later from the record where it
// stopped, so no message goes twice and none is left out.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/TaskControl.h"
#include "email/MimeMessage.h"
#include "email/SmtpClient.h"

struct InvitationSetup {
    std::string bodyPath, listPath;
    std::string fromAddress, fromName, replyTo, subject; // Windows-1252 as the boxes hold them
    std::string url;
    bool includeId = false;
    std::vector<std::string> attachments; // the user's files
    int priority = 0;                     // 0, 1, 3 or 5
    int delayMilliseconds = 0;
    int limitPerConnection = 0;
    bool headerRow = false;
    std::string testAddress;
    int64_t startingRecord = 1;
    SmtpSettings smtp;
    std::string sessionDate; // the log's date; empty: today
};

// list.txt -> list.log and list-FAILED.txt.
std::string SendLogPath(const std::string& listPath);
std::string FailedLinesPath(const std::string& listPath);

enum class RunState { Idle, Sending, Paused, Finished };

class InvitationRun {
public:
    // Reads the body and the list, collects an HTML body's images, writes the
    // log's six header lines; false with `error` when the run cannot start.
    bool Begin(const InvitationSetup& setup, std::string& error);

    // Sends from the next record on until the end of the list, a stop
    // request (paused after the message in hand), a server that stopped
    // answering (paused before that record) or the end of a test. The
    // entries read per record (starting record, test address, link, ID box)
    // are taken from `setup` on each call.
    RunState Send(TaskControl& control, const InvitationSetup& setup);

    RunState State() const { return state_; }
    int64_t RecordNumber() const { return recordNumber_; }
    int64_t NextRecord() const { return recordNumber_ + 1; }
    int64_t FirstRecord() const { return firstRecord_; }
    int64_t SentCount() const { return sent_; }
    int64_t FailedCount() const { return failed_; }
    const std::string& Warnings() const { return warnings_; }
    void ClearWarnings() { warnings_.clear(); }
    // The status line ("Sending Message # ...", "Paused: ...", "Finished: ...").
    const std::string& Status() const { return status_; }
    // Set when the run stopped for a message to the user (no IDs, the
    // server); empty otherwise.
    const std::string& StopMessage() const { return stopMessage_; }

    // Report.Txt of a run with warnings.
    std::string ReportText() const;

private:
    void Log(const std::string& line);
    void AppendFailedLine(const std::string& line);
    void End();

    InvitationSetup setup_;
    std::vector<std::string> records_;
    size_t next_ = 0; // index of the next record to read
    std::string body_;
    bool html_ = false;
    std::vector<MailAttachment> attachments_;
    std::string logPath_, failedPath_;
    std::vector<std::string> headerNames_{std::string()};
    char delimiter_ = '\t';
    std::unique_ptr<SmtpSession> smtp_;
    RunState state_ = RunState::Idle;
    int64_t recordNumber_ = 0, sent_ = 0, failed_ = 0, firstRecord_ = 1;
    bool begun_ = false, fromFirstRecord_ = false, testRun_ = false, aborted_ = false;
    // A file that could not be written is told once in the warnings (the
    // first failure's reason), however many of its lines are lost.
    bool logFailed_ = false, failedLinesFailed_ = false;
    std::string headerLine_;
    std::string warnings_, status_, stopMessage_;
};
