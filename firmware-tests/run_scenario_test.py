"""The runner's handling of a platsim scenario, its staged command and the
harness's report lines, without booting anything."""

import unittest
from pathlib import Path

import run_scenario
from harness_report import parse_report


class PlatsimScenario(unittest.TestCase):
    def test_what_acts_after_the_boot_is_left_out_with_a_note(self):
        scenario, notes = run_scenario.firmware_scenario(
            {"description": "a board", "platform_info": {"pmic_type": 2}, "machine": {"revision": 8},
             "pmic_calls": ["InitPlatform"]}, "board.json")
        self.assertEqual(scenario["platform"], {"description": "a board", "platform_info": {"pmic_type": 2}})
        self.assertEqual(len(scenario["boots"]), 1)
        self.assertEqual([note.split(" (")[0] for note in notes], ["not staged: machine", "not staged: pmic_calls"])
        # What is left maps onto scenario.cfg.
        config = run_scenario.harness_config(scenario["platform"], first_boot=True)
        self.assertIn("platform_info 8 2\n", config)

    def test_what_would_change_the_boot_but_cannot_be_staged_is_refused_with_the_reason(self):
        cases = [
            ({"variable_faults": {"Setup": {"read_status": "EFI_DEVICE_ERROR"}}}, "variable_faults: OVMF's variable"),
            ({"table_refusals": []}, "table_refusals: OVMF's ACPI table protocol cannot"),
            ({"protocols": {"nvs_area": None}}, "always installs an NVS area"),
            ({"protocols": {"nvs_area": {"fields": {"8": 1}}}}, "an NVS area without fields"),
            ({"protocols": {"platform_policy": {"byte16": 3}}}, "byte 16 = 0"),
        ]
        for platform, reason in cases:
            with self.assertRaises(run_scenario.ScenarioError, msg=platform) as caught:
                run_scenario.firmware_scenario(platform, "x.json")
            self.assertIn(reason, str(caught.exception))
        # Refused later, when scenario.cfg is written: a raw HOB list.
        scenario, _ = run_scenario.firmware_scenario({"hob_list": {"raw": "00"}}, "x.json")
        with self.assertRaises(run_scenario.ScenarioError):
            run_scenario.harness_config(scenario["platform"], first_boot=True)


class StagedCommand(unittest.TestCase):
    def test_qemu_runs_under_a_timeout(self):
        command = run_scenario.timed_qemu_command(Path("/tmp/esp"), Path("/tmp/vars.fd"))
        self.assertEqual(command[:3], ["timeout", "--kill-after=5", str(run_scenario.BOOT_TIMEOUT_SECONDS)])
        self.assertEqual(command[3], "qemu-system-x86_64")


class HarnessReport(unittest.TestCase):
    def test_signatures_are_read_as_text(self):
        report = parse_report("\n".join(["#H BEGIN", "#H SUPPORT_CALL BCFG 1 E 0", "#H TABLE LPIT 4",
                                         "#H DATA 000 4C504954", "#H END"]))
        self.assertEqual(report["support_calls"][0]["signature"], "BCFG")
        self.assertEqual(bytes(report["tables"]["LPIT"]["data"]), b"LPIT")
        self.assertEqual(report["errors"], [])


if __name__ == "__main__":
    unittest.main()
