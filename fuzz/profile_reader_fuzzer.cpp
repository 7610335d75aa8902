// The INI file that names the controller to update: any text. The input is a section name, a
// NUL, a key name, a NUL and the file's text; the file is read for that key and for the two keys
// the updater reads, and every value text is read as a number on its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "platform/profile_reader.h"
#include "updater/firmware/device_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace irtouch;
    fuzz::ByteReader input(data, size);
    const std::string_view section = input.TakeUntil('\0');
    const std::string_view key = input.TakeUntil('\0');
    const auto rest = input.TakeRest();
    const std::string text(reinterpret_cast<const char*>(rest.data()), rest.size());
    const ProfileFile file = ProfileFile::FromText(text);

    constexpr uint32_t kFallback = 0xFA11BAC4;
    const uint32_t value = file.GetInt(section, key, kFallback);
    // Without a single '=' no key can be found.
    if (text.find('=') == std::string::npos) FUZZ_CHECK(value == kFallback);
    (void)file.GetInt(kSettingsSection, kSettingsVidKey, 0);
    (void)file.GetInt(kSettingsSection, kSettingsPidKey, 0);

    // A number read on its own: a leading minus gives 0; otherwise the same digits with or
    // without blanks around them read the same.
    const uint32_t number = ProfileNumber(text);
    if (!text.empty() && text.front() == '-') FUZZ_CHECK(number == 0);
    FUZZ_CHECK(ProfileNumber(" \t" + text + "\r\n") == number);
    return 0;
}
