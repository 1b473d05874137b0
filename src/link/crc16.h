#pragma once
// Modbus CRC-16 (polynomial 0xA001 reflected, initial 0xFFFF). In a frame the low byte
// goes first.
#include <cstddef>
#include <cstdint>

uint16_t Crc16Modbus(const uint8_t* data, size_t size);
