// The I2C transfer engine: one controller at a time, driven as bus master by
// polling. Nothing but the register transactions calls it.
#pragma once
#include "uefi/base_types.h"

// Register base of the active controller, the one last fully initialised;
// 0 until the first initialisation, and again once the active controller is
// found unreachable (GetI2cBase's *Lost) until one is initialised afresh.
extern UINTN mActiveI2cBase;

// Prepares the controller of Bus (0 to 6) for SlaveAddress (7-bit up to 0x7F,
// 10-bit up to 0x3FF). The active controller is first retargeted; when it
// serves Bus and GetI2cBase reports 0 or the same base (or an NVS base other
// than the BAR the visible controller decodes at the active base), that is
// all; after a read that gave up on its byte, the controller must first be
// idle and its receive FIFO is emptied. Otherwise (and when the active
// controller turns out unreachable) the controller is enabled, made active,
// stopped, programmed and started.
//   EFI_SUCCESS            ready; a disable or enable that did not show in
//                          the enable status within its wait is not reported
//   EFI_INVALID_PARAMETER  Bus above 6 or SlaveAddress above 1023; nothing touched
//   EFI_NOT_READY          EnableI2cController failed, or the controller's
//                          register base is 0; mActiveI2cBase unchanged, or 0
//                          when the active controller was found unreachable
//   EFI_DEVICE_ERROR       the new active controller stayed busy for 10000 x 10 us;
//                          it is left enabled as found, not reprogrammed; or,
//                          after a read gave up, the reused controller stayed
//                          busy for 1024 x 2 us
EFI_STATUS I2cInit(UINT8 Bus, UINT16 SlaveAddress);

// I2cInit, then queues Buffer[0] (exactly one byte, whatever Length holds),
// with a repeated START before it when Restart, a STOP after it when Stop,
// and waits up to 1024 x 2 us for the transmit FIFO to drain.
//   EFI_SUCCESS       queued; a FIFO that did not drain in time is not reported
//   EFI_DEVICE_ERROR  a transmit abort before queueing (cleared, returned at
//                     once) or during the drain (cleared, the drain goes on);
//                     or no room in the transmit FIFO within 1024 polls, or
//                     at the one look the first command after the stop of a
//                     given-up transfer gets (the stop empties the FIFO)
//   I2cInit's failure, returned as it is; nothing queued
EFI_STATUS I2cWriteBytes(UINT8 Bus, UINT8 SlaveAddress, UINTN Length, UINT8 *Buffer, BOOLEAN Restart,
                         BOOLEAN Stop);

// Queues one read command per byte of [Buffer, BufferEnd) on the active
// controller, each with STOP when Stop, and stores the received bytes in
// order. Must follow a successful I2cWriteBytes for the same bus and slave.
//   EFI_SUCCESS       every byte received
//   EFI_TIMEOUT       a byte did not arrive within 1024 x 2 us after the last
//                     command; positions not received keep their contents, and
//                     a byte arriving late is discarded before the next
//                     transaction, never handed to a later read
//   EFI_DEVICE_ERROR  a transmit abort (cleared); no room in the transmit FIFO
//                     within 1024 polls; or no active controller
// An empty range returns EFI_SUCCESS without touching the controller.
EFI_STATUS I2cReadBytes(UINT8 *Buffer, BOOLEAN Stop, UINT8 *BufferEnd);
