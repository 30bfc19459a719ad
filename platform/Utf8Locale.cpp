#include "Utf8Locale.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <strings.h>

namespace platform {

namespace {

bool CharactersAreUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

} // namespace

void UseUtf8Characters() {
    std::setlocale(LC_ALL, "");
    if (CharactersAreUtf8()) {
        return;
    }
    std::string name = std::setlocale(LC_CTYPE, nullptr);
    name = name.substr(0, name.find_first_of(".@")) + ".UTF-8";
    if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr) {
        name = "C.UTF-8";
        if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr) {
            return;
        }
    }
    // Qt reads the locale from the environment again. LC_ALL would outweigh LC_CTYPE, so its
    // value moves to each of the other categories.
    if (const char* all = std::getenv("LC_ALL"); all != nullptr && *all != '\0') {
        const std::string value = all;
        for (const char* category :
             {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER",
              "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
            setenv(category, value.c_str(), 1);
        }
        unsetenv("LC_ALL");
    }
    setenv("LC_CTYPE", name.c_str(), 1);
}

} // namespace platform
