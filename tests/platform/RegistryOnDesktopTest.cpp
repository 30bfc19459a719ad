// The key store where it meets the desktop: the busy cursor of a long wait, and a failed
// write's message as the error handler shows it.

#include "BusyCursor.h"
#include "BusyWait.h"
#include "ErrorHandler.h"
#include "Exceptions.h"
#include "Registry.h"
#include "StoreSupport.h"

#include <QCursor>
#include <QGuiApplication>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>

using namespace platform;
using namespace scxtest;

namespace {

class RegistryTest : public ConfigTest {};

TEST_F(RegistryTest, AWaitLongerThanHalfASecondShowsABusyCursorUntilTheAccessorIsFreed) {
    StoreInteger("K", "State", 1);
    const platform::TBusyCursor busyCursor;
    // The waiting thread itself looks at its cursor, and lets the other copy go: a short wait
    // ends at its first pause, a long one as soon as it shows the cursor.
    for (const bool longWait : {false, true}) {
        SCOPED_TRACE(longWait ? "a long wait" : "a short wait");
        RawDb other(RegistryStorePath());
        other.Exec("BEGIN EXCLUSIVE");
        bool held = true;
        std::optional<Qt::CursorShape> seen;
        std::chrono::steady_clock::duration seenAfter{};
        const TWaitObserver observer([&](std::chrono::steady_clock::duration Waited) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && !seen) {
                seen = cursor->shape();
                seenAfter = Waited;
            }
            if (held && (cursor || !longWait)) {
                other.Exec("COMMIT");
                held = false;
            }
        });
        {
            TRegistry reg;
            EXPECT_TRUE(reg.OpenKey("K", true));
            EXPECT_FALSE(held);
            EXPECT_EQ(QGuiApplication::overrideCursor() != nullptr, longWait);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(seen.has_value(), longWait);
        if (seen) {
            EXPECT_EQ(*seen, Qt::BusyCursor);
            EXPECT_GE(seenAfter, TBusyWait::QuietTime);
        }
    }
    {
        // The wait still ends at the timeout, and the cursor goes with the accessor.
        RawDb other(RegistryStorePath());
        other.Exec("BEGIN EXCLUSIVE");
        {
            TRegistry reg(std::chrono::milliseconds(700));
            EXPECT_FALSE(reg.OpenKey("K", true));
            EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_THAT([&] { reg.WriteInteger("State", 2); },
                        testing::ThrowsMessage<ERegistryException>(
                            testing::StrEq("Failed to set data for 'State'")));
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        other.Exec("COMMIT");
    }
}

// A write that fails says why after the value's name: a size limit here, a full or read-only
// disk alike.
TEST_F(RegistryTest, AFailedWriteSaysWhy) {
    StoreInteger("K", "State", 1);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", false));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(RegistryStorePath()));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string message;
    QString shown;
    try {
        reg.WriteString("Big", std::string(std::size_t{1} << 16, 'x'));
    } catch (const ERegistryException& e) {
        message = e.what();
        shown = ErrorText(e);
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The message stays the program's own text, which translates; the reason rides along.
    EXPECT_EQ(message, "Failed to set data for 'Big'");
    EXPECT_EQ(shown.toStdString(),
              "Failed to set data for 'Big': " + std::string(std::strerror(EFBIG)) + ".");
    EXPECT_EQ(reg.ReadInteger("State"), 1);
    EXPECT_FALSE(reg.ValueExists("Big"));
}

} // namespace
