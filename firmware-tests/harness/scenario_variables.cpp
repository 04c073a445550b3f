/*
 * Brings the UEFI variable store into the state a scenario asks for and later prints what the
 * store holds. Both functions walk the first VariableCount entries in order and go through the
 * SetVariable or GetVariable slot of the table they are given. Entries are applied one after
 * another, so a later write or delete of the same name and guid overrides an earlier one.
 */
#include "scenario_variables.h"

#include "console.h"

namespace {

constexpr UINT32 DELETE_ATTRIBUTES = 0;

// One buffer serves all variables, so each value has to be dumped before the next GetVariable
// overwrites it.
UINT8 gReadBack[VARIABLE_DATA_CAPACITY];

}  // namespace

bool ApplyScenarioVariables(EFI_RUNTIME_SERVICES *RuntimeServices, const Scenario &Setup) {
  bool AllWritten = true;
  for (UINTN Index = 0; Index < Setup.VariableCount; ++Index) {
    const ScenarioVariable &Variable = Setup.Variables[Index];
    if (Variable.Action == VariableAction::Keep) {
      continue;
    }
    // Deleting an absent variable answers EFI_NOT_FOUND, which is the wanted state.
    RuntimeServices->SetVariable(Variable.Name, &Variable.Guid, DELETE_ATTRIBUTES, 0, nullptr);
    if (Variable.Action == VariableAction::Delete) {
      continue;
    }
    EFI_STATUS Status = RuntimeServices->SetVariable(Variable.Name, &Variable.Guid, Variable.Attributes,
                                                     Variable.Size, Variable.Data);
    // A failed write does not end the loop; the remaining entries are still applied.
    if (EFI_ERROR(Status)) {
      ConsoleBeginLine("SETUP_ERROR");
      ConsoleText16(Variable.Name);
      ConsoleHex(Status);
      ConsoleEndLine();
      AllWritten = false;
    }
  }
  return AllWritten;
}

void ReportScenarioVariables(EFI_RUNTIME_SERVICES *RuntimeServices, const Scenario &Setup) {
  for (UINTN Index = 0; Index < Setup.VariableCount; ++Index) {
    const ScenarioVariable &Variable = Setup.Variables[Index];
    UINT32 Attributes = 0;
    // GetVariable replaces Size with the value's length, so it is set back to the full 2048 bytes
    // for each variable.
    UINTN Size = sizeof(gReadBack);
    EFI_STATUS Status = RuntimeServices->GetVariable(Variable.Name, &Variable.Guid, &Attributes, &Size, gReadBack);
    ConsoleBeginLine("VARIABLE");
    ConsoleText16(Variable.Name);
    ConsoleGuid(Variable.Guid);
    if (Status == EFI_NOT_FOUND) {
      ConsoleText("ABSENT");
    } else if (EFI_ERROR(Status)) {
      ConsoleText("ERROR");
      ConsoleHex(Status);
    } else {
      ConsoleHex(Attributes);
      ConsoleHex(Size);
    }
    ConsoleEndLine();
    if (!EFI_ERROR(Status)) {
      ConsoleDump(gReadBack, Size);
    }
  }
}
