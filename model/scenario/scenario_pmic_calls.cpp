/*
 * Builds a catalogue of the slots of PMIC_OPS and uses it to parse the list of calls and steps
 * that follow the boot. The slot template works out result kind, parameters and offset from the
 * type of a member pointer, and adds functions that hide that type, so the parser deals only in
 * names and 64-bit values while the real call gets its proper argument types back. parsePmicCalls
 * sends each entry to parseCall or parseStep. Requests point into the catalogue, which is built
 * once and kept. Parsing calls no PMIC operation and changes no platform; it produces requests and
 * closures to be run later.
 */
#include "model/scenario/scenario_pmic_calls.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <tuple>
#include <type_traits>

#include <fmt/format.h>

#include "model/platform.h"
#include "model/scenario/closest_names.h"
#include "model/scenario/scenario_machine.h"
#include "model/scenario/scenario_protocols.h"
#include "model/scenario/scenario_shape.h"
#include "pmic/pmic_stubs.h"

namespace model {

namespace {

// Left undefined on purpose of the specialisation below: a member of PMIC_OPS that is not a plain
// function pointer fails to compile when it is catalogued.
template <typename Member>
struct SlotSignature;
template <typename R, typename... A>
struct SlotSignature<R (*PMIC_OPS::*)(A...)> {
  using Result = R;
  using Arguments = std::tuple<A...>;
};

// A pointer to non-const data counts as an output. The const in `const REGISTER_SETTING *` is what
// keeps a table from being taken for one.
template <typename A>
constexpr bool kIsOut = std::is_pointer_v<A> && !std::is_const_v<std::remove_pointer_t<A>>;
template <typename A>
constexpr bool kIsTable = std::is_same_v<A, const REGISTER_SETTING *>;

// What the caller owns for each argument: the variable an out-parameter points at.
template <typename A>
using Cell = std::remove_const_t<std::remove_pointer_t<A>>;

// Produces the argument at `index` in its real type. A table is passed as a pointer into the
// request, so the request must stay alive during the call. An output gets the address of its cell.
template <typename A>
A argument(Cell<A> &cell, const PmicCallRequest &call, std::size_t index) {
  if constexpr (kIsTable<A>) {
    return call.table.data();
  } else if constexpr (kIsOut<A>) {
    // Seeds the caller's variable first, so an operation that reads it before writing, or does not
    // write it at all, meets the value from the scenario.
    cell = static_cast<Cell<A>>(call.values[index]);
    return &cell;
  } else if (call.slot->parameters[index].kind == PmicParameterKind::Count) {
    // The count is taken from the table, so the two cannot disagree.
    return static_cast<A>(call.table.size());
  } else {
    return static_cast<A>(call.values[index]);
  }
}

// Makes the call in three stages: fill the cells and arguments, call through the slot, then
// collect the outputs. The slot must not be null, as nothing here tests it.
template <auto Member, typename R, typename... A, std::size_t... I>
PmicOutcome invokeWith(const PMIC_OPS &ops, const PmicCallRequest &call, std::index_sequence<I...>) {
  [[maybe_unused]] std::tuple<Cell<A>...> cells{};
  // Braced initialisation evaluates the arguments in order.
  std::tuple<A...> args{argument<A>(std::get<I>(cells), call, I)...};
  PmicOutcome outcome;
  if constexpr (std::is_void_v<R>) {
    std::apply(ops.*Member, args);
  } else {
    outcome.result = static_cast<std::uint64_t>(std::apply(ops.*Member, args));
  }
  // Runs once for each argument index after the call, in parameter order; for an argument that is
  // not an output the body compiles to nothing.
  [[maybe_unused]] auto collect = [&]<std::size_t J>() {
    using Arg = std::tuple_element_t<J, std::tuple<A...>>;
    if constexpr (kIsOut<Arg>)
      outcome.outs.emplace_back(call.slot->parameters[J].name, static_cast<std::uint64_t>(std::get<J>(cells)));
  };
  (collect.template operator()<I>(), ...);
  return outcome;
}

// The unnamed tuple pointer only lets the compiler deduce A...; it is passed as null and not read.
template <auto Member, typename R, typename... A>
PmicOutcome invokeSlot(const PMIC_OPS &ops, const PmicCallRequest &call, std::tuple<A...> *) {
  return invokeWith<Member, R, A...>(ops, call, std::index_sequence_for<A...>{});
}

// The largest value of the type becomes the parser's limit, so a UINT8 parameter accepts at most
// 255 and the later cast loses nothing.
template <typename A>
PmicParameter parameter(const char *name, bool afterTable) {
  if constexpr (kIsTable<A>) {
    return {name, PmicParameterKind::Table, 0};
  } else if constexpr (kIsOut<A>) {
    return {name, PmicParameterKind::Out, std::numeric_limits<Cell<A>>::max()};
  } else {
    return {name, afterTable ? PmicParameterKind::Count : PmicParameterKind::Value, std::numeric_limits<A>::max()};
  }
}

template <typename... A>
std::vector<PmicParameter> parameters(const std::vector<const char *> &names, std::tuple<A...> *) {
  // Thrown while the catalogue is being built, so an entry whose names do not match the slot's
  // argument count shows up on the first use of pmicSlots().
  if (names.size() != sizeof...(A)) throw std::logic_error("PMIC slot catalogue: parameter names do not match the slot");
  std::vector<PmicParameter> out;
  // The value right after a table is taken as its count. For ApplyRegisterTable, "table" at index
  // 0 is a Table, so "count" at index 1 sees it at the back of `out` and becomes a Count. The test
  // i > 0 keeps back() off an empty vector.
  std::size_t i = 0;
  ((out.push_back(parameter<A>(names[i], i > 0 && out.back().kind == PmicParameterKind::Table)), i++), ...);
  return out;
}

// The stubs of pmic_stubs.h have one instantiation per slot signature; the
// slot holds one of them or an operation of its own.
template <auto Member, bool Boolean, typename R, typename... A>
const char *stubResult(const PMIC_OPS &ops, std::tuple<A...> *) {
  // Compares the slot with the stub instantiations of its own signature and returns what that stub
  // yields as text, or null when the slot holds something else.
  const auto function = ops.*Member;
  if constexpr (std::is_void_v<R>) {
    // A void slot with parameters is not compared with StubVoid and always gives null.
    if constexpr (sizeof...(A) == 0)
      if (function == &StubVoid) return "nothing";
    return nullptr;
  } else {
    if (function == &StubSuccess<R, A...>) return std::is_same_v<R, EFI_STATUS> ? "EFI_SUCCESS" : Boolean ? "FALSE" : "0";
    if (function == &StubFalse<R, A...>) return Boolean ? "FALSE" : "0";
    // BOOLEAN and UINT8 are one type, so slots with a plain byte result get here as well; for them
    // the text is "1" and not "TRUE".
    if constexpr (std::is_same_v<R, BOOLEAN>)
      if (function == &StubTrue<A...>) return Boolean ? "TRUE" : "1";
    return nullptr;
  }
}

// One catalogue entry; `Boolean` marks the BOOLEAN results, which share their type with UINT8.
template <auto Member, bool Boolean = false>
PmicSlot slot(const char *name, std::vector<const char *> names = {}) {
  using Signature = SlotSignature<decltype(Member)>;
  using R = typename Signature::Result;
  using Arguments = typename Signature::Arguments;
  // A BOOLEAN result cannot be told from a byte by its type, so an entry without the Boolean flag
  // is catalogued as a plain Value.
  PmicResultKind result = PmicResultKind::Value;
  unsigned bits = 0;
  if constexpr (std::is_void_v<R>) {
    result = PmicResultKind::None;
  } else {
    bits = 8 * sizeof(R);
    if constexpr (std::is_same_v<R, EFI_STATUS>) result = PmicResultKind::Status;
    else if (Boolean) result = PmicResultKind::Boolean;
  }
  // Serves only to measure how far the member lies from the start of the structure, since offsetof
  // cannot take a member pointer. No function in it is called.
  static const PMIC_OPS probe{};
  const auto offset = static_cast<std::size_t>(reinterpret_cast<const char *>(&(probe.*Member)) -
                                               reinterpret_cast<const char *>(&probe));
  // The number is 0 until buildCatalogue fills it in. The three lambdas capture nothing: Member is
  // a template argument, so each slot gets functions of its own.
  return PmicSlot{name,
                  0,
                  result,
                  bits,
                  parameters(names, static_cast<Arguments *>(nullptr)),
                  offset,
                  [](const PMIC_OPS &ops) { return ops.*Member != nullptr; },
                  [](const PMIC_OPS &ops) {
                    return stubResult<Member, Boolean, R>(ops, static_cast<Arguments *>(nullptr));
                  },
                  [](const PMIC_OPS &ops, const PmicCallRequest &call) {
                    return invokeSlot<Member, R>(ops, call, static_cast<Arguments *>(nullptr));
                  }};
}

// The names given to an entry are the JSON keys of its parameters, so renaming one changes the
// scenario format.
std::vector<PmicSlot> buildCatalogue() {
  constexpr bool B = true;
  std::vector<PmicSlot> slots = {
      slot<&PMIC_OPS::ReadRegister>("ReadRegister", {"register"}),
      slot<&PMIC_OPS::WriteRegister>("WriteRegister", {"register", "value"}),
      slot<&PMIC_OPS::ReadSecondaryRegister>("ReadSecondaryRegister", {"register"}),
      slot<&PMIC_OPS::WriteSecondaryRegister>("WriteSecondaryRegister", {"register", "value"}),
      slot<&PMIC_OPS::PreInit>("PreInit"),
      slot<&PMIC_OPS::InitGpio>("InitGpio"),
      slot<&PMIC_OPS::InitInterrupts>("InitInterrupts"),
      slot<&PMIC_OPS::InitMisc>("InitMisc"),
      slot<&PMIC_OPS::InitPlatform>("InitPlatform"),
      slot<&PMIC_OPS::ApplyRegisterTable>("ApplyRegisterTable", {"table", "count"}),
      slot<&PMIC_OPS::GetEventsA>("GetEventsA", {"events"}),
      slot<&PMIC_OPS::GetEventsB>("GetEventsB", {"events"}),
      slot<&PMIC_OPS::GetEventsC>("GetEventsC", {"events"}),
      slot<&PMIC_OPS::IsBatteryPresent, B>("IsBatteryPresent"),
      slot<&PMIC_OPS::IsDcInPresent, B>("IsDcInPresent"),
      slot<&PMIC_OPS::IsVbusPresent, B>("IsVbusPresent"),
      slot<&PMIC_OPS::ClearEventsB>("ClearEventsB"),
      slot<&PMIC_OPS::ClearEventsA>("ClearEventsA"),
      slot<&PMIC_OPS::ClearEventWord>("ClearEventWord"),
      slot<&PMIC_OPS::GetEventWord>("GetEventWord"),
      slot<&PMIC_OPS::QueryStateA, B>("QueryStateA"),
      slot<&PMIC_OPS::SaveAndMaskControl>("SaveAndMaskControl", {"saved"}),
      slot<&PMIC_OPS::RestoreControl>("RestoreControl", {"saved"}),
      slot<&PMIC_OPS::QueryStateB, B>("QueryStateB"),
      slot<&PMIC_OPS::ApplyRevisionFixup>("ApplyRevisionFixup"),
      slot<&PMIC_OPS::ApplyProtectedSettings>("ApplyProtectedSettings"),
      slot<&PMIC_OPS::Reserved27>("Reserved27"),
      slot<&PMIC_OPS::SetOutputControl>("SetOutputControl", {"enable"}),
      slot<&PMIC_OPS::GetBatteryId>("GetBatteryId"),
      slot<&PMIC_OPS::GetBatteryVoltage>("GetBatteryVoltage"),
      slot<&PMIC_OPS::GetStatusBits2>("GetStatusBits2"),
      slot<&PMIC_OPS::GetStatusBits4>("GetStatusBits4"),
      slot<&PMIC_OPS::GetDeviceId>("GetDeviceId", {"idA", "idB"}),
      slot<&PMIC_OPS::Reserved34>("Reserved34"),
      slot<&PMIC_OPS::GetGaugeLevel>("GetGaugeLevel"),
      slot<&PMIC_OPS::IsBatteryIdValid, B>("IsBatteryIdValid"),
      slot<&PMIC_OPS::WriteVerifySetting>("WriteVerifySetting"),
      slot<&PMIC_OPS::GetGaugeLevelRaw>("GetGaugeLevelRaw"),
      slot<&PMIC_OPS::InitCharger>("InitCharger"),
      slot<&PMIC_OPS::DetectChargerType, B>("DetectChargerType", {"type"}),
      slot<&PMIC_OPS::PeekEvents>("PeekEvents", {"events"}),
      slot<&PMIC_OPS::ReadAdcRaw>("ReadAdcRaw"),
      slot<&PMIC_OPS::ReadCounter32>("ReadCounter32"),
      slot<&PMIC_OPS::ReadCounter24>("ReadCounter24"),
      slot<&PMIC_OPS::ConfigureChargerInput>("ConfigureChargerInput", {"setting"}),
      slot<&PMIC_OPS::TakeEvents>("TakeEvents"),
      slot<&PMIC_OPS::IsGaugeIdle, B>("IsGaugeIdle"),
  };
  // Slots are numbered from 1 by position, so inserting or moving an entry renumbers those after
  // it. Reserved27 and Reserved34 stand at places 27 and 34.
  for (std::size_t i = 0; i < slots.size(); i++) slots[i].number = static_cast<unsigned>(i + 1);
  return slots;
}

// Names must match exactly; a near miss is only suggested in the message. The reference returned
// points into the static catalogue and can be kept.
const PmicSlot &slotNamed(const Field &op) {
  const std::string name = op.string();
  for (const auto &s : pmicSlots())
    if (s.name == name) return s;
  std::vector<std::string> known;
  for (const auto &s : pmicSlots()) known.push_back(s.name);
  op.fail(fmt::format("\"{}\" is not a PMIC operation ({}platsim --list-ops lists the slots of PMIC_OPS)", name,
                      didYouMean(name, known)));
}

REGISTER_SETTING registerSetting(const Field &f) {
  f.expectObject(namesOf(shapes::registerSetting()));
  auto reg = f.member("register");
  if (!reg) f.fail("needs \"register\"");
  // Fields not given keep what is set here, so a record with only "register" is a replace
  // operation.
  REGISTER_SETTING setting{reg->u32(), RegisterOpReplace, 0xFF, 0, 0};
  if (auto op = f.member("operation")) {
    // By name, or as a number: an unknown operation is one the engine must skip.
    const bool named = op->value().is_string() && !op->value().get<std::string>().empty() &&
                       !std::isdigit(static_cast<unsigned char>(op->value().get<std::string>()[0]));
    // "or" is looked up by name, while 7 or "7" goes through u32() and may be a number no
    // operation has. An empty string also goes that way, which keeps the look at the first
    // character in bounds.
    setting.Operation = named ? static_cast<UINT32>(op->choice<REGISTER_OPERATION>({{"replace", RegisterOpReplace},
                                                                                  {"and", RegisterOpAnd},
                                                                                  {"or", RegisterOpOr},
                                                                                  {"clear", RegisterOpClear}}))
                            : op->u32();
  }
  if (auto v = f.member("mask")) setting.Mask = v->byte();
  if (auto v = f.member("value")) setting.Value = v->byte();
  return setting;
}

// Accepts a bare operation name or an object with "op" and the parameters.
PmicCallRequest parseCall(const Field &f) {
  if (f.value().is_string()) {
    const PmicSlot &s = slotNamed(f);
    // A bare name will do only when nothing has to be supplied. "GetDeviceId" passes, its two
    // outputs starting at 0, but "WriteRegister" is refused for want of "register".
    for (const auto &p : s.parameters)
      if (p.kind == PmicParameterKind::Value || p.kind == PmicParameterKind::Table)
        f.fail(fmt::format("{} needs \"{}\": write it as {{\"op\": \"{}\", \"{}\": ...}}", s.name, p.name, s.name, p.name));
    // One value for each parameter, used or not, because the call looks values up by parameter
    // index.
    return {&s, std::vector<std::uint64_t>(s.parameters.size(), 0), {}, {}};
  }
  if (!f.value().is_object()) f.fail("must be an operation name, an object {\"op\": name, ...} or a step");
  auto op = f.member("op");
  if (!op) f.fail("needs \"op\", the name of the operation");
  const PmicSlot &s = slotNamed(*op);
  PmicCallRequest call{&s, std::vector<std::uint64_t>(s.parameters.size(), 0), {}, {}};
  if (auto label = f.member("label")) call.label = label->string();
  // A Count is left out of the allowed names, so writing "count" beside a table is an error and
  // not a second, possibly conflicting length.
  std::vector<std::string> allowed = {"op", "label"};
  for (const auto &p : s.parameters)
    if (p.kind != PmicParameterKind::Count) allowed.push_back(p.name);
  // Unknown names are reported before missing ones: a misspelt "register" then gets a suggestion
  // and not the complaint that "register" is needed.
  for (const auto &[name, value] : f.members()) {
    if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
    std::string known;
    // Starts at 2 to skip "op" and "label", which are not parameters of the operation.
    for (std::size_t i = 2; i < allowed.size(); i++) known += (known.empty() ? "" : ", ") + allowed[i];
    value.fail(fmt::format("{} has no parameter \"{}\" ({}{})", s.name, name, didYouMean(name, allowed),
                           known.empty() ? "it takes none" : "it takes " + known));
  }
  for (std::size_t i = 0; i < s.parameters.size(); i++) {
    const PmicParameter &p = s.parameters[i];
    auto value = f.member(p.name.c_str());
    switch (p.kind) {
      case PmicParameterKind::Value:
        if (!value) f.fail(fmt::format("{} needs \"{}\"", s.name, p.name));
        call.values[i] = value->integer(p.max);
        break;
      case PmicParameterKind::Out:  // the caller's variable before the call; 0 unless stated
        if (value) call.values[i] = value->integer(p.max);
        break;
      case PmicParameterKind::Table:
        if (!value) f.fail(fmt::format("{} needs \"{}\"", s.name, p.name));
        for (const Field &record : value->elements()) call.table.push_back(registerSetting(record));
        break;
      // Nothing to read: `argument` takes the count from the size of the table when the call is
      // made.
      case PmicParameterKind::Count:
        break;
    }
  }
  return call;
}

// The longest pause a step may ask for: 1000 s of virtual time.
constexpr Nanoseconds kLongestWait = 1'000'000'000'000;

// Knobs of a scenario that only the boot consumes, with the reason a step
// cannot set them.
const std::pair<const char *, const char *> kBootOnly[] = {
    {"hob_list", "the driver reads the HOB list only in its entry point"},
    {"platform_info", "the driver reads the HOB list only in its entry point"},
    {"pram_hob", "the driver reads the HOB list only in its entry point"},
    // The report's variables after the boot would also show a later change as the boot's own.
    {"variables", "the driver reads and writes its variables only during the boot"},
    {"variable_faults", "the driver reads and writes its variables only during the boot"},
    {"table_refusals", "the driver installs its ACPI tables only during the boot"},
    {"devices", "the devices are attached to the buses at boot; {\"device\": kind, ...} changes the state of one"},
};

// Turns one object without "op" into a step. Values are checked here, and the change itself waits
// in step.apply until the step is run.
ScenarioStep parseStep(const Field &f, const std::vector<PlacedDevice> &devices) {
  // Tested first, so that a boot-only key gets its own reason and not the general message about
  // the forms of a step.
  for (const auto &[knob, reason] : kBootOnly)
    if (auto v = f.member(knob)) v->fail(fmt::format("cannot change after the boot: {}; set it at the start", reason));
  static const char *const kForms[] = {"device", "power_unit", "i2c", "platform", "protocols", "wait_ns"};
  std::vector<const char *> given;
  for (const char *form : kForms)
    if (f.member(form)) given.push_back(form);
  // Exactly one form may be present. Two changes need two entries, which also settles their order.
  if (given.size() != 1)
    f.fail("must be a PMIC call {\"op\": name, ...} or one step: {\"device\": kind, ...}, {\"power_unit\": {...}}, "
           "{\"i2c\": {bus: {...}}}, {\"platform\": {...}}, {\"protocols\": {...}} or {\"wait_ns\": n}");
  const std::string form = given.front();
  ScenarioStep step;
  if (auto label = f.member("label")) step.label = label->string();
  if (form == "device") {
    // Takes the whole object and not just the value of "device", because the fields to change
    // stand beside that key. "label" is passed on as a further key to accept.
    DeviceChange change = parseDeviceChange(f, devices, {"label"});
    step.text = "set " + change.text;
    step.device = ScenarioStep::Device{change.device.bus, change.device.address, change.device.tenBit};
    // The device list is looked up in the platform when the step runs, so the closure holds no
    // reference to the scenario being parsed.
    step.apply = [apply = change.apply](Platform &platform) { apply(platform.scenario().machine.devices); };
    return step;
  }
  // In the other forms everything belongs inside the form's own value, so only "label" may stand
  // beside it.
  f.expectObject({form.c_str(), "label"});
  const Field value = *f.member(form.c_str());
  if (form == "wait_ns") {
    // A wait sets only the duration; this branch assigns no function to step.apply.
    step.wait = value.integer(kLongestWait);
    step.text = fmt::format("wait {} ns", step.wait);
  } else if (form == "protocols") {
    step.apply = parseProtocolsChange(value);
    step.text = fmt::format("set {} {}", form, value.value().dump());
  } else {
    // Only "power_unit", "i2c" and "platform" get this far. A form added to kForms without a
    // branch of its own would be parsed as a platform change.
    std::function<void(Machine &)> change = form == "power_unit" ? parsePowerUnitChange(value)
                                            : form == "i2c"      ? parseControllerChange(value)
                                                                 : parsePlatformChange(value);
    // Adapts a change to the Machine to the Platform that steps are applied to.
    step.apply = [change](Platform &platform) { change(platform.machine()); };
    step.text = fmt::format("set {} {}", form, value.value().dump());
  }
  return step;
}

}  // namespace

// Built on the first call and not changed afterwards, which keeps the slot pointers held by
// requests valid.
const std::vector<PmicSlot> &pmicSlots() {
  static const std::vector<PmicSlot> slots = buildCatalogue();
  return slots;
}

// Keeps calls and steps in the order of the file, in one list.
std::vector<PmicCallsEntry> parsePmicCalls(const Field &f, const std::vector<PlacedDevice> &devices) {
  std::vector<PmicCallsEntry> entries;
  for (const Field &entry : f.elements()) {
    // Only an object without "op" is a step. Anything that is neither a string nor an object, such
    // as a number, goes to parseCall, which rejects it.
    if (entry.value().is_object() && !entry.member("op")) entries.emplace_back(parseStep(entry, devices));
    else entries.emplace_back(parseCall(entry));
  }
  return entries;
}

}  // namespace model
