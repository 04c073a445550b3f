// The shape of every object of a scenario file: its members, each with the
// JSON Schema of its value. The loader checks the member names of a document
// against these shapes, and `platsim --schema` assembles them (with the
// device kinds and the PMIC slots) into the schema an editor completes and
// checks a scenario with; so the two cannot name different fields. The
// loader still has the last word on values: a hex string is checked against
// a field's range only there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace model {

struct Member {
  std::string name;
  nlohmann::json schema;
};
using Shape = std::vector<Member>;

std::vector<std::string> namesOf(const Shape &shape);
// An object of these members and no others.
nlohmann::json objectSchema(const Shape &shape);

// Schemas of the values the loader reads.
namespace schema {
// A JSON number 0..max, or a string of a number in C notation ("0x1F", "31").
nlohmann::json integer(std::uint64_t max);
nlohmann::json boolean();
nlohmann::json text();
nlohmann::json oneOf(const std::vector<std::string> &names);
nlohmann::json nullable(const nlohmann::json &value);
nlohmann::json array(const nlohmann::json &items);
// An object of key: value with keys that match the pattern ("register: value").
nlohmann::json mapOf(const char *keyPattern, const nlohmann::json &value);
// {register: value} with byte registers and values.
nlohmann::json byteRegisters();
// An EFI_STATUS by name or as a number.
nlohmann::json status();
nlohmann::json hexData();
nlohmann::json guid();
}  // namespace schema

// The shapes of the loader's objects.
namespace shapes {
const Shape &root();
const Shape &rawHobList();
const Shape &platformInfo();
const Shape &pramHob();
const Shape &variable();
const Shape &variableFault();
const Shape &tableRefusal();
const Shape &protocols();
const Shape &protocolsChange();  // what a step between PMIC calls may change
const Shape &nvsArea();
const Shape &platformPolicy();
const Shape &machine();
const Shape &costs();
const Shape &pmTimerFault();  // a broken PM timer, at boot or from a step
const Shape &controller();
const Shape &powerUnit();
const Shape &busWindow();
const Shape &platformChange();  // what a step between PMIC calls may change
const Shape &registerSetting();
}  // namespace shapes

}  // namespace model
