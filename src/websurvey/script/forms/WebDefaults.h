#pragma once
// The Internet Survey Settings window: edits a copy of a study's survey
// settings on six tabs ("Header & Footer", "Finish & Pop-Ups", "Control",
// "Primary Settings", "Fonts & Colors", "Passwords"), with a live sample of a
// page and of the login page. OK hands the edited copy back (Settings());
// Cancel and the close box leave the caller's settings as they were. The File
// menu saves and loads style files.

#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "websurvey/script/SamplePages.h"
#include "websurvey/script/SurveySettings.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWebEngineView;

class WebDefaults : public QDialog {
    Q_OBJECT
public:
    WebDefaults(QWidget* parent, const SurveySettings& settings, std::string hostingServer,
                std::string projectPath);
    ~WebDefaults() override;

    // The settings with the window's values (after OK, or after SaveSettings).
    const SurveySettings& Settings() const { return settings_; }
    void LoadSettings();
    void SaveSettings();
    void mnuSaveStyle_Click();
    void mnuLoadStyle_Click();
    // Draws the sample of the tab that shows (page or login page).
    void ShowSample();
    void cboObjectSelect_Click(int object);
    void cboPasswordType_Click();
    const PageStyle& WorkingStyle() const { return style_; }
    std::string SampleFile() const;

    // Dialogs the window asks (tests answer them): a file of a kind of
    // ShowOpenDialog (empty when cancelled), a colour (false when
    // cancelled), a style file to save or load (empty when cancelled).
    std::function<std::string(int kind, const std::string& start)> ChooseFile;
    std::function<bool(int32_t& colour, int32_t initial)> ChooseColor;
    std::function<std::string(bool save)> ChooseStyleFile;

    QTabWidget* SSTab1 = nullptr;
    // Header & Footer, Finish & Pop-Ups, Control, Primary Settings: found by
    // their object names (cboRepeatBannerImage, txtThanks, ...).
    QLabel* lblURLtoOrvalis = nullptr;
    QLineEdit* txtBannerImage = nullptr;
    QPushButton* PrimaryImageButton = nullptr;
    // Fonts & Colors
    QComboBox* cboObjectSelect = nullptr;
    QGroupBox* FontPanel = nullptr;
    QGroupBox* BackgroundPanel = nullptr;
    QGroupBox* CellPanel = nullptr;
    QComboBox* cboFontFace = nullptr;
    QComboBox* cboFontSize = nullptr;
    QComboBox* cboJustification = nullptr;
    std::array<QCheckBox*, 3> chkStyle{}; // Bold, Underline, Italics
    QPushButton* FontColorButton = nullptr;
    QLineEdit* txtWidthPct = nullptr;
    std::array<QPushButton*, 2> BackgroundButton{};
    QComboBox* cboBorderWidth = nullptr;
    QComboBox* cboCellSpacing = nullptr;
    QComboBox* cboCellPadding = nullptr;
    QPushButton* BackgroundColorButton = nullptr;
    QPushButton* BorderColorButton = nullptr;
    QPushButton* MatrixBarColorButton = nullptr;
    QWebEngineView* SampleBrowser = nullptr;
    QTimer ScreenWidthTimer;
    // Passwords
    QComboBox* cboPasswordType = nullptr;
    std::array<QRadioButton*, 2> rdoPasswordPanel{};
    QFrame* ColorsPanel = nullptr;
    QFrame* TextPanel = nullptr;
    QFrame* PasswordFilePanel = nullptr;
    QLineEdit* txtLoginBannerImage = nullptr;
    QPushButton* LoginBannerImageButton = nullptr;
    std::array<QPushButton*, 3> PasswordBackgroundButton{};
    QLineEdit* txtPassword = nullptr;
    QLineEdit* txtPasswordFile = nullptr;
    QPushButton* PasswordFileButton = nullptr;
    QLineEdit* txtPasswordField = nullptr;
    QLabel* lblPlainLoginWarning = nullptr;
    QWebEngineView* LoginBrowser = nullptr;

    bool FillingControls = false;
    bool SampleLoaded = false;
    bool LoginSampleLoaded = false;
    int SamplesDrawn = 0; // samples written since the window opened

private:
    QWidget* BuildHeaderFooter();
    QWidget* BuildFinishPopups();
    QWidget* BuildControl();
    QWidget* BuildPrimary();
    QWidget* BuildFontsColors();
    QWidget* BuildPasswords();
    QComboBox* AddYesNo(QFormLayout* form, const char* label, const char* name,
                        int16_t SurveySettings::*member);
    QComboBox* AddList(QFormLayout* form, const char* label, const char* name, const QStringList& entries,
                       int16_t SurveySettings::*member, bool absolute);
    QLineEdit* AddText(QFormLayout* form, const char* label, const char* name,
                       std::string SurveySettings::*member);
    QLineEdit* AddWhole(QFormLayout* form, const char* label, const char* name,
                        int16_t SurveySettings::*member);
    ObjectAttributes& Current();
    int CurrentObject() const;
    void PickColor(std::string& field);
    void FontEdited();
    void ShowPasswordFields();
    void UpdatePlainLoginWarning();

    SurveySettings settings_;
    std::string hostingServer_;
    std::string projectPath_;
    PageStyle style_;
    std::string loginBackground_, loginWindow_, loginWallpaper_;
    std::vector<std::function<void()>> loaders_;
    std::vector<std::function<void()>> savers_;
    QTemporaryDir sampleFolder_;
};
