// The forms' suites see the program as the user's locale has it: its translations and Qt's, from
// the build tree, installed before any form is made. In the C locale that is none at all.

#include "TestSupport.h"
#include "Translations.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class LocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Translations_ = std::make_unique<platform::TTranslations>(
            QString::fromStdString(scxtest::TranslationsDir().string()));
        Translations_->Install();
    }
    void TearDown() override { Translations_.reset(); }

private:
    std::unique_ptr<platform::TTranslations> Translations_;
};

[[maybe_unused]] const ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

} // namespace
