#pragma once
// The hand-over of a study's survey to the publishing windows (the script
// panel's Server button and the design window's Server > Auto Transfer): the
// survey script's WebFolderURL names either the hosting service or one of the
// user's server profiles; anything else is refused with a message.

#include <string>
#include <vector>

enum class HandOverTarget { None, HostingService, OwnServer };

struct HandOverRequest {
    bool ServerButton = false; // the panel's Server button (else Auto Transfer)
    std::string StudyName;     // empty: no codebook loaded
    std::string ScriptPath;    // the study's survey script file
    // Server button: the panel's three sections joined, edits included. Auto
    // Transfer reads the script file instead.
    std::string PanelScript;
    std::string HostingServer;         // the hosting service's host name in clear; empty: none
    std::vector<std::string> Profiles; // the server profiles 1..n
};

struct HandOverDecision {
    HandOverTarget Target = HandOverTarget::None;
    int ServerIndex = 0;      // OwnServer: the 1-based profile serving the survey
    std::string ErrorMessage; // None: what to show (title "Error", critical)
};

inline constexpr const char* kNoScriptForTransfer =
    "The HTML must be created before you can use Auto Transfer\r\n\r\n"
    "Select Design > Internet Survey to create the HTML.";

HandOverDecision DecideHandOver(const HandOverRequest& request);
