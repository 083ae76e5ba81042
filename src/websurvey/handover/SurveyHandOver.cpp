/*
 * Decides which publishing window gets a survey, going by the settings found in its script. The
 * checks run in order and the first that fails returns at once, with Target still None and
 * ErrorMessage set. The hosting service is tried before a server profile.
 */
#include "websurvey/handover/SurveyHandOver.h"

#include <algorithm>
#include <cctype>

#include "base/AsciiCase.h"
#include "base/SafeFile.h"
#include "websurvey/generator/ScriptPreparation.h"

HandOverDecision DecideHandOver(const HandOverRequest& request) {
    HandOverDecision decision;
    if (!request.ServerButton && request.StudyName.empty()) {
        decision.ErrorMessage = "You must load a codebook to use Auto Transfer.";
        return decision;
    }
    // The script file must exist for both: the transfer windows read it.
    std::string fileText;
    if (request.ScriptPath.empty() || !ReadWholeFile(request.ScriptPath, fileText)) {
        decision.ErrorMessage = kNoScriptForTransfer;
        return decision;
    }
    const std::string& script = request.ServerButton ? request.PanelScript : fileText;
    const ScriptSettingsResult settings =
        GetScriptSettings(script, request.StudyName, request.HostingServer, request.Profiles);
    if (!settings.ErrorMessage.empty()) {
        decision.ErrorMessage = settings.ErrorMessage;
        return decision;
    }
    const std::string host = AsciiLowerCase(request.HostingServer);
    // Both names are lowercased, so case makes no difference. Without the test for an empty host,
    // an unset service would match a script whose Domain is empty.
    if (settings.OnHostingService || (!host.empty() && host == AsciiLowerCase(settings.Domain))) {
        decision.Target = HandOverTarget::HostingService;
        return decision;
    }
    decision.Target = HandOverTarget::OwnServer;
    decision.ServerIndex = settings.FTPServerNumber;
    return decision;
}
