// Scenarios the scenario tests write out in full rather than take from
// scenarios/; the comparison of the host build with the image runs them too.
#pragma once
#include <array>

namespace scenario_tests {

struct InlineScenario {
  const char *name;
  const char *json;
};

// InitPlatform of each variant that drives its PMIC over bus 6.
inline constexpr std::array<InlineScenario, 4> kInitPlatformScenarios = {{
    {"variant0", R"({"pmic_calls": ["InitPlatform"]})"},
    {"variant1", R"({"platform_info": {"pmic_type": 1}, "pmic_calls": ["InitPlatform"]})"},
    {"variant2", R"({"platform_info": {"pmic_type": 2}, "pmic_calls": ["InitPlatform"]})"},
    {"variant3", R"({"platform_info": {"pmic_type": 3}, "pmic_calls": ["InitPlatform"]})"},
}};

// The embedded default platform, booted without PMIC calls.
inline constexpr InlineScenario kDefaultPlatform = {"default", "{}"};

}  // namespace scenario_tests
