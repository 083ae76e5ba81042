// The "System Fonts" dialog of the design window.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "WindowTest.h"
#include "design/codebook/forms/DesignFont.h"
#include "startup/Settings.h"
#include "support/PlatformDoubles.h"

namespace {

class DesignFontWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Settings().DesignFontName = "Liberation Sans";
        Settings().DesignFontSize = 10;
        Settings().DataInputFontName = "No Such Font";
        Settings().DataInputFontSize = 10.5f;
        Settings().ProcFontName = "Liberation Mono";
        Settings().ProcFontSize = 9;
        Settings().ResultsFontName = "Liberation Serif";
        Settings().ResultsFontSize = 12;
    }
    void TearDown() override { ResetSettings(); }
    ScopedPlatform platform;
};

TEST_F(DesignFontWindow, ShowsTheSettingsAndKeepsWhatIsNotListed) {
    DesignFont dialog;
    dialog.show();
    SaveScreenshot(&dialog, "design-font");
    EXPECT_EQ(dialog.WSize->count(), 18);
    EXPECT_EQ(dialog.WSize->itemText(17), QStringLiteral("96"));
    EXPECT_EQ(dialog.WSize->currentText(), QStringLiteral("10"));
    EXPECT_GE(dialog.WSize->currentIndex(), 0);
    EXPECT_EQ(dialog.DSize->currentText(), QStringLiteral("10.5"));
    EXPECT_EQ(dialog.DFont->currentText(), QStringLiteral("No Such Font"));
    dialog.RSize->setEditText(QStringLiteral("14"));
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    EXPECT_EQ(Settings().DataInputFontName, "No Such Font");
    EXPECT_FLOAT_EQ(Settings().DataInputFontSize, 10.5f);
    EXPECT_FLOAT_EQ(Settings().ResultsFontSize, 14.0f);
    EXPECT_EQ(Settings().DesignFontName, "Liberation Sans");
}

TEST_F(DesignFontWindow, ASizeThatIsNoNumberIsRefusedAndCancelChangesNothing) {
    DesignFont dialog;
    dialog.show();
    dialog.PSize->setEditText(QStringLiteral("big"));
    QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.Shown().size(), 1u);
    EXPECT_FLOAT_EQ(Settings().ProcFontSize, 9.0f);
    QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    EXPECT_FLOAT_EQ(Settings().ProcFontSize, 9.0f);
    EXPECT_EQ(Settings().ResultsFontName, "Liberation Serif");
}

} // namespace
