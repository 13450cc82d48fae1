#include "database/catalogue_formats.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test starts with no catalogue open: the forms of a new one.
class FreshCatalogueForms : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { SetOpenCatalogueFormats(CatalogueFormats()); }
};

} // namespace

int main(int argc, char** argv)
{
    // Tests never open a window on the desktop.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nor touch the user's own settings or data: the per-user settings and
    // data folders are folders of this run (programs the tests start
    // inherit them).
    const QTemporaryDir settings;
    const QTemporaryDir data;
    if (!settings.isValid() || !data.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCatalogueForms);
    return RUN_ALL_TESTS();
}
