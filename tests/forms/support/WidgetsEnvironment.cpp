// Window tests need a QApplication on the offscreen platform. gtest_main owns
// main(), so a global test environment makes it; linked as an object library
// so the registration is kept.
#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WidgetsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (QCoreApplication::instance()) return;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setApplicationName(QStringLiteral("orvalis-tests"));
        // The screenshots show the font a Debian desktop shows.
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 10));
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "orvalis-tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kWidgetsEnvironment =
    ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

} // namespace
