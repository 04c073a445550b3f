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

// Hardware that misbehaves in ways the driver must not mistake for answers:
// a byte that never arrives, one that arrives late (a slow controller clock
// standing in for a slave stretching the clock past the driver's wait), a
// controller lost between calls, bases that cannot be a register block, an
// NVS base that differs from the visible controller's BAR; a hidden controller
// held in reset, which never has room for a command; a request bit in every
// answer of the semaphore register; the semaphore never granted while the PM
// timer stands still.
inline constexpr std::array<InlineScenario, 15> kHostileHardwareScenarios = {{
    {"byte_never_arrives",
     R"({"machine": {"devices": [{"kind": "register_file", "bus": 6, "address": "0x6E", "stretch_reads": true}]},
         "pmic_calls": ["GetBatteryVoltage", "GetDeviceId", "SaveAndMaskControl", "QueryStateA"]})"},
    {"byte_never_arrives_variant2",
     R"({"platform_info": {"pmic_type": 2},
         "machine": {"devices": [{"kind": "register_file", "bus": 6, "address": "0x34", "stretch_reads": true}]},
         "pmic_calls": ["IsVbusPresent"]})"},
    {"byte_never_arrives_variant1",
     R"({"platform_info": {"pmic_type": 1},
         "machine": {"devices": [{"kind": "register_file", "bus": 6, "address": "0x5E", "stretch_reads": true}]},
         "pmic_calls": ["IsBatteryIdValid"]})"},
    {"byte_arrives_late",
     R"({"machine": {"i2c": {"6": {"clock_hz": 1000000}}},
         "pmic_calls": [{"op": "ReadRegister", "register": "0x01"}, "GetEventWord", "SaveAndMaskControl"]})"},
    {"decoding_lost_between_calls",
     R"({"pmic_calls": [{"op": "ReadRegister", "register": "0x00"}, {"i2c": {"6": {"decoding": false}}},
                        {"op": "ReadRegister", "register": "0x00"}]})"},
    {"controller_disabled_between_calls",
     R"({"pmic_calls": [{"op": "ReadRegister", "register": "0x00"}, {"i2c": {"6": {"condition": "disabled"}}},
                        {"op": "ReadRegister", "register": "0x00"}, "IsVbusPresent",
                        {"op": "SetOutputControl", "enable": 1}]})"},
    {"nvs_base_all_ones",
     R"({"protocols": {"nvs_area": {"fields": {"0x258": "0xFFFFFFFFFFFFFFFF"}}},
         "pmic_calls": [{"op": "ReadRegister", "register": "0x00"}]})"},
    {"nvs_base_above_4gib",
     R"({"protocols": {"nvs_area": {"fields": {"0x258": "0x1FE960000"}}},
         "pmic_calls": [{"op": "ReadRegister", "register": "0x00"}]})"},
    {"hidden_with_nvs_base_in_low_memory",
     R"({"machine": {"i2c": {"6": {"condition": "hidden", "decoding": true, "bar0": "0xFE970000"}}},
         "protocols": {"nvs_area": {"fields": {"0x258": "0x1"}}},
         "pmic_calls": [{"op": "ReadRegister", "register": "0x00"}]})"},
    {"nvs_base_differs_from_bar",
     R"({"protocols": {"nvs_area": {"fields": {"0x258": "0xFE960000"}}}, "pmic_calls": ["PreInit"]})"},
    {"hidden_held_in_reset_variant2",
     R"({"platform_info": {"pmic_type": 2},
         "machine": {"i2c": {"6": {"condition": "hidden", "decoding": true, "bar0": "0xFE970000", "held_in_reset": true}}},
         "protocols": {"nvs_area": {"fields": {"0x258": "0xFE970000"}}},
         "pmic_calls": ["InitPlatform"]})"},
    {"request_bit_in_every_semaphore_answer",
     R"({"machine": {"power_unit": {"registers": {"0x104": "0x100"}, "stuck_at_one": {"0x10E": "0x2"}}},
         "pmic_calls": [{"op": "ReadRegister", "register": "0x00"}, "GetDeviceId"]})"},
    {"request_bit_in_every_semaphore_answer_variant2",
     R"({"platform_info": {"pmic_type": 2}, "machine": {
         "power_unit": {"registers": {"0x104": "0x100"}, "stuck_at_one": {"0x10E": "0x2"}}},
         "pmic_calls": ["IsVbusPresent", "IsVbusPresent"]})"},
    {"semaphore_never_granted_timer_stopped",
     R"({"machine": {"power_unit": {"registers": {"0x104": "0x100"}, "grant_latency_ns": null},
                     "pm_timer_fault": {"reads": "stopped"}},
         "pmic_calls": ["PreInit"]})"},
    {"semaphore_never_granted_timer_stopped_variant3",
     R"({"platform_info": {"pmic_type": 3},
         "machine": {"power_unit": {"registers": {"0x104": "0x100"}, "grant_latency_ns": null},
                     "pm_timer_fault": {"reads": "stopped"}},
         "pmic_calls": ["InitPlatform"]})"},
}};

// The embedded default platform, booted without PMIC calls.
inline constexpr InlineScenario kDefaultPlatform = {"default", "{}"};

}  // namespace scenario_tests
