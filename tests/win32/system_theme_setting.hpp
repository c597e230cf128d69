#pragma once

// Sets the system's light or dark app setting of the Wine prefix's user for a test, and puts the user's own
// back afterwards.

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

namespace kelvo::shell {

inline constexpr wchar_t personalize_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr wchar_t light_theme_value[] = L"AppsUseLightTheme";

class SystemThemeSetting {
 public:
  SystemThemeSetting() {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, personalize_key, light_theme_value, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) == ERROR_SUCCESS) {
      saved_ = value;
    }
  }
  ~SystemThemeSetting() { set(saved_); }
  SystemThemeSetting(const SystemThemeSetting&) = delete;
  SystemThemeSetting& operator=(const SystemThemeSetting&) = delete;

  // AppsUseLightTheme's value; none removes it.
  static void set(std::optional<DWORD> light) {
    if (light) {
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, personalize_key, light_theme_value, REG_DWORD, &*light,
                                sizeof *light),
                ERROR_SUCCESS);
    } else {
      const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize_key, light_theme_value);
      ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << status;
    }
  }

 private:
  std::optional<DWORD> saved_;
};

}  // namespace kelvo::shell
