#include "i2c/i2c_transfer.h"

#include "i2c/i2c_controllers.h"
#include "soc/hardware_access.h"
#include "soc/micro_delay.h"

// Controller registers, at the register base. All writes are 32 bits.
#define I2C_REG_CONTROL              0x00
#define   I2C_CONTROL_MASTER           0x01  // master mode
#define   I2C_CONTROL_SPEED_FAST       0x04  // bits 2..1 = 2: fast-speed timing
#define   I2C_CONTROL_RESTART_ENABLE   0x20  // repeated START allowed
#define   I2C_CONTROL_SLAVE_DISABLE    0x40  // slave role off
#define I2C_REG_SLAVE_ADDRESS        0x04
#define   I2C_ADDRESS_10BIT            0x1000
#define I2C_REG_DATA_COMMAND         0x10  // write: command word; read: received byte in 7..0
#define   I2C_CMD_READ                 0x100
#define   I2C_CMD_STOP                 0x200  // STOP after this byte
#define   I2C_CMD_RESTART              0x400  // repeated START before this byte
#define I2C_REG_STD_SCL_HIGH         0x14
#define I2C_REG_STD_SCL_LOW          0x18
#define I2C_REG_FAST_SCL_HIGH        0x1C
#define I2C_REG_FAST_SCL_LOW         0x20
#define I2C_REG_INTERRUPT_MASK       0x30
#define I2C_REG_RAW_INTERRUPT_STATUS 0x34
#define   I2C_INTERRUPT_TX_ABORT       0x40
#define I2C_REG_RX_THRESHOLD         0x38
#define I2C_REG_TX_THRESHOLD         0x3C
#define I2C_REG_CLEAR_TX_ABORT       0x54  // a read clears the transmit abort
#define I2C_REG_ENABLE               0x6C
#define   I2C_ENABLE                   0x1
#define I2C_REG_STATUS               0x70
#define   I2C_STATUS_TX_NOT_FULL       0x02
#define   I2C_STATUS_RX_NOT_EMPTY      0x08
#define   I2C_STATUS_ACTIVITY          0x20  // controller active
#define I2C_REG_TX_LEVEL             0x74  // entries in the transmit FIFO
#define I2C_REG_SDA_HOLD             0x7C
#define I2C_REG_SDA_SETUP            0x94
#define I2C_REG_ENABLE_STATUS        0x9C
#define   I2C_ENABLE_STATUS_ENABLED    0x1

#define I2C_MAX_BUS           6
#define I2C_MAX_SLAVE_ADDRESS 0x3FF
#define I2C_MAX_7BIT_ADDRESS  0x7F

// Controller state changes (idle, disabled, enabled): 10000 x 10 us = 100 ms.
#define I2C_STATE_PASSES  10000
#define I2C_STATE_POLL_US 10
// Choice: a transfer the driver gives up on is stopped within 3500 x 10 us,
// 35 ms: the longest a slave may hold the clock low before it must let go of
// the bus (the SMBus clock-low time-out), well past a byte stretched by
// milliseconds, and short enough that an operation meeting a slave that
// never lets go stays far inside its bound.
#define I2C_STOP_PASSES   3500
// Transmit FIFO drain and received bytes: 1024 x 2 us, about 2 ms, many byte times at 100 kHz.
#define I2C_FIFO_PASSES   1024
#define I2C_FIFO_POLL_US  2
// Choice: room in the transmit FIFO is awaited for at most 1024 polls like the
// engine's other FIFO waits (2 us each for a write, 10 us for a read), then
// EFI_DEVICE_ERROR, the status of a controller that does not move.
#define I2C_TX_ROOM_PASSES      1024
#define I2C_TX_ROOM_WRITE_US    2
#define I2C_TX_ROOM_READ_US     10

// Every offset and value of the tables below fits in 16 bits; each is
// written as a 32-bit register.
typedef struct {
  UINT16 Offset;
  UINT16 Value;
} I2C_REGISTER_SETTING;

// Timing, written before the slave address: 100 kHz and 400 kHz SCL counts,
// SDA hold and setup, no interrupts (the driver polls).
static const I2C_REGISTER_SETTING mI2cTimingSettings[] = {
  { I2C_REG_STD_SCL_HIGH, 0x28F },
  { I2C_REG_STD_SCL_LOW, 0x2BA },
  { I2C_REG_FAST_SCL_HIGH, 0x71 },
  { I2C_REG_FAST_SCL_LOW, 0xCE },
  { I2C_REG_SDA_HOLD, 6 },
  { I2C_REG_SDA_SETUP, 6 },
  { I2C_REG_INTERRUPT_MASK, 0 },
};

// Mode, written after the slave address.
static const I2C_REGISTER_SETTING mI2cModeSettings[] = {
  { I2C_REG_RX_THRESHOLD, 0 },
  { I2C_REG_TX_THRESHOLD, 0 },
  { I2C_REG_CONTROL, I2C_CONTROL_MASTER | I2C_CONTROL_SPEED_FAST | I2C_CONTROL_RESTART_ENABLE |
                         I2C_CONTROL_SLAVE_DISABLE },
};

MODULE_DATA UINTN mActiveI2cBase = 0;
// Set when a transfer was stopped by disabling the controller and the disable
// did not show within its wait: the controller may still be on the wire (a
// slave holding the clock). Before its next transaction the disable must have
// shown, then the controller is enabled again (RestartStoppedController).
MODULE_DATA BOOLEAN mI2cControllerStopping = FALSE;
// Set when a transfer the driver gave up on was stopped, cleared when the
// transmit FIFO next shows room. The stop's disable empties the FIFO: a
// controller without room for the next command cannot move (held in reset,
// its FIFO jammed), and waiting for room again would only repeat the
// failure at every later transaction.
MODULE_DATA BOOLEAN mI2cControllerStopped = FALSE;

static VOID WriteSettings(UINTN Base, const I2C_REGISTER_SETTING *Settings, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    WriteMmio32(Base + Settings[Index].Offset, Settings[Index].Value);
  }
}

static UINT32 EncodeSlaveAddress(UINT16 SlaveAddress) {
  if (SlaveAddress <= I2C_MAX_7BIT_ADDRESS) {
    return SlaveAddress;
  }
  return (SlaveAddress & I2C_MAX_SLAVE_ADDRESS) | I2C_ADDRESS_10BIT;
}

static BOOLEAN ControllerEnabled(UINTN Base) {
  return (ReadMmio32(Base + I2C_REG_ENABLE_STATUS) & I2C_ENABLE_STATUS_ENABLED) != 0 ? TRUE : FALSE;
}

// Waits, bounded by Passes polls of PollUs, until the disable of the
// controller has shown in its enable status, then enables it again. The
// controller keeps its programming while disabled; its FIFOs come back empty.
// Choice: the enable is awaited like the FIFO waits (1024 x 2 us), not the
// state-change bound: a controller whose enable never shows (held in reset)
// fails every transaction, and each such failure must stay short.
//   EFI_SUCCESS       enabled again (an enable that does not show in time is
//                     not reported, as in I2cInit)
//   EFI_DEVICE_ERROR  still not disabled: mI2cControllerStopping is left set
static EFI_STATUS RestartStoppedController(UINTN Base, UINT32 Passes, UINT32 PollUs) {
  for (UINT32 Pass = 0; ControllerEnabled(Base); Pass++) {
    if (Pass == Passes) {
      mI2cControllerStopping = TRUE;
      return EFI_DEVICE_ERROR;
    }
    MicroDelay(PollUs);
  }
  WriteMmio32(Base + I2C_REG_ENABLE, I2C_ENABLE);
  for (UINT32 Pass = 0; Pass < I2C_FIFO_PASSES && !ControllerEnabled(Base); Pass++) {
    MicroDelay(I2C_FIFO_POLL_US);
  }
  mI2cControllerStopping = FALSE;
  return EFI_SUCCESS;
}

// Ends a transfer the driver gives up on, before the caller gives the PMIC
// bus back: commands left in the transmit FIFO must not run after the
// release, and a byte still on its way must not answer a later read. A
// disable lets the byte on the wire finish, puts the STOP on the bus and
// empties both FIFOs; the enable status drops only once the controller is
// idle, which its status register (perhaps the very register that misled the
// driver) need not show.
static VOID StopControllerTransfer(UINTN Base) {
  WriteMmio32(Base + I2C_REG_ENABLE, 0);
  (VOID)RestartStoppedController(Base, I2C_STOP_PASSES, I2C_STATE_POLL_US);
  mI2cControllerStopped = TRUE;
}

// Waits, bounded like the FIFO waits, until the controller shows no activity:
// the STOP that ends the transfer (the last byte's, or an abort's) has left
// the wire. A controller still active after the wait, or one that shows no
// activity at the first look while its last byte must still be shifting
// (ByteShifting: the transmit FIFO has just drained), cannot be believed and
// is stopped by StopControllerTransfer.
static VOID AwaitTransferEnd(UINTN Base, BOOLEAN ByteShifting) {
  for (UINT32 Pass = 0; Pass < I2C_FIFO_PASSES; Pass++) {
    if ((ReadMmio32(Base + I2C_REG_STATUS) & I2C_STATUS_ACTIVITY) == 0) {
      if (Pass == 0 && ByteShifting) {
        break;
      }
      return;
    }
    MicroDelay(I2C_FIFO_POLL_US);
  }
  StopControllerTransfer(Base);
}

EFI_STATUS I2cInit(UINT8 Bus, UINT16 SlaveAddress) {
  if (SlaveAddress > I2C_MAX_SLAVE_ADDRESS || Bus > I2C_MAX_BUS) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Encoded = EncodeSlaveAddress(SlaveAddress);

  // Choice: with no active controller (base 0) nothing is retargeted or
  // reused, so a base of 0 never reaches a register access.
  if (mActiveI2cBase != 0) {
    WriteMmio32(mActiveI2cBase + I2C_REG_SLAVE_ADDRESS, Encoded);
    if (mActiveI2cBase == mIoDevices[I2C_BUS_RECORD(Bus)].Bar0) {
      BOOLEAN Lost = FALSE;
      UINT32 Reported = (UINT32)GetI2cBase(Bus, &Lost);
      // The NVS field may name another base than the BAR a visible
      // controller decodes, where the driver programmed it: the BAR is the
      // one base then, for this test as for the accesses. Anything else is a
      // base that moved, and the controller is programmed afresh.
      if (!Lost && Reported != 0 && Reported != mActiveI2cBase) {
        BOOLEAN NotDecoded = FALSE;
        if ((UINT32)GetI2cDecodedBase(Bus, &NotDecoded) == mActiveI2cBase && !NotDecoded) {
          Reported = (UINT32)mActiveI2cBase;
        }
      }
      if (Lost) {
        // The controller stopped decoding its window, or vanished from
        // configuration space, since it was programmed: its window is not
        // touched again until it has been enabled afresh.
        mActiveI2cBase = 0;
      } else if (Reported == 0 || Reported == mActiveI2cBase) {
        // A stopped controller waits no longer than a FIFO wait here: a
        // controller still held on the wire fails fast, transaction after
        // transaction, instead of waiting out the state-change bound each time.
        return mI2cControllerStopping ? RestartStoppedController(mActiveI2cBase, I2C_FIFO_PASSES, I2C_FIFO_POLL_US)
                                      : EFI_SUCCESS;
      }
    }
  }

  EFI_STATUS Status = EnableI2cController(Bus);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  UINTN Base = (UINT32)mIoDevices[I2C_BUS_RECORD(Bus)].Bar0;
  // Choice: a hidden controller whose NVS field is 0 has no register block to
  // drive; reported like a controller that cannot be enabled.
  if (Base == 0) {
    return EFI_NOT_READY;
  }
  mActiveI2cBase = Base;
  mI2cControllerStopping = FALSE;  // it is disabled below, then programmed afresh
  mI2cControllerStopped = FALSE;

  for (UINT32 Count = I2C_STATE_PASSES;;) {
    if ((ReadMmio32(Base + I2C_REG_STATUS) & I2C_STATUS_ACTIVITY) == 0) {
      break;
    }
    MicroDelay(I2C_STATE_POLL_US);
    if (--Count == 0) {
      return EFI_DEVICE_ERROR;
    }
  }

  WriteMmio32(Base + I2C_REG_ENABLE, 0);
  for (UINT32 Count = I2C_STATE_PASSES;;) {
    if (!ControllerEnabled(Base)) {
      break;
    }
    MicroDelay(I2C_STATE_POLL_US);
    if (--Count == 0) {
      break;
    }
  }

  WriteSettings(Base, mI2cTimingSettings, sizeof(mI2cTimingSettings) / sizeof(mI2cTimingSettings[0]));
  WriteMmio32(Base + I2C_REG_SLAVE_ADDRESS, Encoded);
  WriteSettings(Base, mI2cModeSettings, sizeof(mI2cModeSettings) / sizeof(mI2cModeSettings[0]));

  WriteMmio32(Base + I2C_REG_ENABLE, I2C_ENABLE);
  if (!ControllerEnabled(Base)) {
    for (UINT32 Pass = 0; Pass < I2C_STATE_PASSES; Pass++) {
      MicroDelay(I2C_STATE_POLL_US);
      if (ControllerEnabled(Base)) {
        break;
      }
    }
  }

  (VOID)ReadMmio32(Base + I2C_REG_CLEAR_TX_ABORT);
  return EFI_SUCCESS;
}

EFI_STATUS I2cWriteBytes(UINT8 Bus, UINT8 SlaveAddress, UINTN Length, UINT8 *Buffer, BOOLEAN Restart,
                         BOOLEAN Stop) {
  (VOID)Length;  // exactly one byte is sent; every caller passes 1
  EFI_STATUS Status = I2cInit(Bus, SlaveAddress);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  UINTN Base = mActiveI2cBase;
  UINT32 Command = Buffer[0];
  if (Restart) {
    Command |= I2C_CMD_RESTART;
  }
  if (Stop) {
    Command |= I2C_CMD_STOP;
  }

  // Choice: the first command after a stop gets one look for room, no wait,
  // and no second stop when there is none (nothing was queued since): a
  // controller that cannot move fails each later transaction at once.
  const UINT32 RoomPasses = mI2cControllerStopped ? 0 : I2C_TX_ROOM_PASSES;
  for (UINT32 Pass = 0;; Pass++) {
    UINT32 ControllerStatus = ReadMmio32(Base + I2C_REG_STATUS);
    if ((ReadMmio32(Base + I2C_REG_RAW_INTERRUPT_STATUS) & I2C_INTERRUPT_TX_ABORT) != 0) {
      (VOID)ReadMmio32(Base + I2C_REG_CLEAR_TX_ABORT);
      AwaitTransferEnd(Base, FALSE);
      return EFI_DEVICE_ERROR;
    }
    if ((ControllerStatus & I2C_STATUS_TX_NOT_FULL) != 0) {
      break;
    }
    if (Pass == RoomPasses) {
      if (!mI2cControllerStopped) {
        StopControllerTransfer(Base);
      }
      return EFI_DEVICE_ERROR;
    }
    MicroDelay(I2C_TX_ROOM_WRITE_US);
  }
  mI2cControllerStopped = FALSE;
  WriteMmio32(Base + I2C_REG_DATA_COMMAND, Command);
  MicroDelay(I2C_FIFO_POLL_US);

  // An abort while draining is cleared and remembered; the drain goes on.
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINT32 Drain = 0; Drain < I2C_FIFO_PASSES; Drain++) {
    if ((ReadMmio16(Base + I2C_REG_RAW_INTERRUPT_STATUS) & I2C_INTERRUPT_TX_ABORT) != 0) {
      Result = EFI_DEVICE_ERROR;
      (VOID)ReadMmio16(Base + I2C_REG_CLEAR_TX_ABORT);
    }
    if (ReadMmio16(Base + I2C_REG_TX_LEVEL) == 0) {
      break;
    }
    MicroDelay(I2C_FIFO_POLL_US);
  }

  // An empty transmit FIFO only means the last byte has started shifting. A
  // byte that ends the transfer is waited for until the STOP is on the wire,
  // so that a NACK of it is reported and the bus is free when the caller
  // gives the PMIC bus semaphore back; so is an abort's STOP.
  if (Stop || Result != EFI_SUCCESS) {
    AwaitTransferEnd(Base, Result == EFI_SUCCESS ? TRUE : FALSE);
    if ((ReadMmio32(Base + I2C_REG_RAW_INTERRUPT_STATUS) & I2C_INTERRUPT_TX_ABORT) != 0) {
      Result = EFI_DEVICE_ERROR;
      (VOID)ReadMmio32(Base + I2C_REG_CLEAR_TX_ABORT);
    }
  }
  return Result;
}

EFI_STATUS I2cReadBytes(UINT8 *Buffer, BOOLEAN Stop, UINT8 *BufferEnd) {
  UINT8 *Next = Buffer;    // where the next received byte goes
  UINT8 *Issued = Buffer;  // the position whose read command is queued next
  UINT32 Idle = 0;
  UINT32 RoomPasses = 0;
  UINT32 Command = Stop ? (I2C_CMD_READ | I2C_CMD_STOP) : I2C_CMD_READ;
  UINTN Base = mActiveI2cBase;

  for (;;) {
    if (Issued >= BufferEnd && Next >= BufferEnd) {
      return EFI_SUCCESS;
    }
    // Choice: without an active controller there is no register block to read.
    if (Base == 0) {
      return EFI_DEVICE_ERROR;
    }
    if ((ReadMmio32(Base + I2C_REG_RAW_INTERRUPT_STATUS) & I2C_INTERRUPT_TX_ABORT) != 0) {
      (VOID)ReadMmio32(Base + I2C_REG_CLEAR_TX_ABORT);
      AwaitTransferEnd(Base, FALSE);
      return EFI_DEVICE_ERROR;
    }
    // One status read per pass serves both the receive and the transmit test.
    UINT32 ControllerStatus = ReadMmio32(Base + I2C_REG_STATUS);
    if ((ControllerStatus & I2C_STATUS_RX_NOT_EMPTY) != 0) {
      // Every command of this read has its byte already: a further byte is
      // no answer to it, and a status that shows one before its command
      // could have run cannot be believed. The read fails; the transfer is
      // stopped, so that the release finds the wire quiet.
      if (Next == Issued) {
        StopControllerTransfer(Base);
        return EFI_DEVICE_ERROR;
      }
      *Next = (UINT8)ReadMmio32(Base + I2C_REG_DATA_COMMAND);
      Next++;
    }
    if (Issued >= BufferEnd) {
      MicroDelay(I2C_FIFO_POLL_US);
      if (++Idle == I2C_FIFO_PASSES) {
        // Choice: a byte that did not arrive is a failed read, EFI_TIMEOUT:
        // the caller's buffer holds no answer from the device. The byte may
        // still be on its way: the transfer is stopped before the return.
        StopControllerTransfer(Base);
        return EFI_TIMEOUT;
      }
      continue;
    }
    if ((ControllerStatus & I2C_STATUS_TX_NOT_FULL) == 0) {
      if (RoomPasses == I2C_TX_ROOM_PASSES) {
        StopControllerTransfer(Base);
        return EFI_DEVICE_ERROR;
      }
      MicroDelay(I2C_TX_ROOM_READ_US);
      RoomPasses++;
      continue;
    }
    WriteMmio32(Base + I2C_REG_DATA_COMMAND, Command);
    MicroDelay(I2C_FIFO_POLL_US);
    Issued++;
    RoomPasses = 0;
  }
}
