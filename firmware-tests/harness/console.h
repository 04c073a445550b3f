// Report lines on the firmware console. Every line the harness writes starts
// with "#H " and a tag, so the runner can pick them out of the firmware's own
// output; values are hexadecimal without prefix.
#pragma once
#include "uefi/system_table.h"

// Records the console to write to; called once before any other function here.
void ConsoleInit(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut);

// Starts a report line "#H <Tag>".
void ConsoleBeginLine(const char *Tag);
// Appends " <Text>" to the current line.
void ConsoleText(const char *Text);
// Appends " <Value>" in hexadecimal, at least Digits digits.
void ConsoleHex(UINT64 Value, UINTN Digits = 1);
// Appends " " and the bytes as two hex digits each.
void ConsoleBytes(const UINT8 *Bytes, UINTN Length);
// Appends " " and an ACPI table signature as its four characters ("LPIT");
// a byte that is no printable character other than a blank shows as '.', so
// the signature stays one field of four.
void ConsoleSignature(UINT32 Signature);
// Appends " " and the GUID in registry form (8-4-4-4-12, upper case).
void ConsoleGuid(const EFI_GUID &Guid);
// Appends " " and a CHAR16 string reduced to ASCII.
void ConsoleText16(const CHAR16 *Text);
// Ends the line and writes it out.
void ConsoleEndLine();

// Lines "#H DATA <offset> <hex>" of at most 32 bytes each, carrying Bytes
// for the line just before them; the runner joins them in order.
void ConsoleDump(const UINT8 *Bytes, UINTN Length);

// A whole line "#H <Tag> <Value>".
void ConsoleReport(const char *Tag, UINT64 Value);

// A whole line "#H SETUP_ERROR <What> <Status>": the scenario could not be set up.
void ConsoleSetupError(const char *What, EFI_STATUS Status);
