// The link manager and the transport wrapper against a fake transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "core/link_fake_transport.h"
#include "link/modbus_manager.h"
#include "platform/dispatcher.h"
#include "platform/profile.h"
#include "support/fake_main_dialog.h"
#include "support/message_recorder.h"

namespace {

using link_test::Bytes;
using link_test::FakeTransport;
using link_test::SeenRequest;
using link_test::WithCrc;
using platform::UiDispatcher;
using testing_support::FakeMainDialog;
using testing_support::MessageRecorder;

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the test thread the UI thread. Messages a worker sends to the dialog are handled here,
    // while the test waits in WaitUi.
    UiDispatcher::Instance().SetUiThread();
    link.m_link.UseTransport(&transport);
  }
  // Ends a worker that is still running before the fixture's dialog and transport are destroyed.
  void TearDown() override { link.Shutdown(); }

  // Serves the UI queue until the condition holds or the time is up. A plain sleep would not do,
  // because a worker that sends a message to the UI thread needs that thread to handle it.
  bool WaitUi(const std::function<bool()>& done, int ms = 5000) {
    return UiDispatcher::Instance().WaitUntil(done, ms);
  }

  MessageRecorder rec;
  testing_support::TimerRecorder timers;
  FakeMainDialog dialog;
  FakeTransport transport;
  // Declared last so that it is destroyed first, while the dialog and transport it points to still
  // exist.
  CModbusManager link{&dialog};
};

// Neighbouring bytes differ by 7 modulo 256 (3, 10, 17, ...), so data that lands one byte off
// fails the comparison.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// ---- Splitting ----------------------------------------------------------------------

struct SplitCase {
  const char* name;
  bool ext;
  // Both in bytes, the offset counted from the start of the image. Register numbers are half of
  // it: 16064 is register 8032.
  size_t offset, bytes;
  std::vector<uint16_t> firsts;  // first registers of the first requests
  size_t requests;
  uint16_t lastCount;
};

// The counts follow from 125 registers a request for function 3 and 509 for 0x41. 7008 bytes are
// 3504 registers: 28 full requests and one of 4, or 6 full ones and one of 450. For 251 bytes from
// offset 7, registers 3 to 128 are needed, 126 in all, so a second request carries just one.
TEST_F(LinkTest, ReadsSplitIntoRequestsAndLandInTheDestination) {
  const std::vector<SplitCase> cases = {
      {"56 bytes at 0", false, 0, 56, {0}, 1, 28},
      {"7008 bytes at 16064, function 3", false, 16064, 7008, {8032, 8157, 8282}, 29, 4},
      {"7008 bytes at 16064, function 0x41", true, 16064, 7008, {8032, 8541, 9050}, 7, 450},
      {"odd start widens by one byte in front", false, 5, 4, {2}, 1, 3},
      {"odd start and odd length", false, 7, 251, {3}, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport t;
    const Bytes pattern = Pattern(t.space.size());
    t.space = pattern;
    link.m_link.UseTransport(&t);
    std::vector<uint8_t> image(30140, 0);
    // One guard byte on each side of the destination. A read from an odd address fetches a byte
    // too many in front, and the guards prove that it is dropped and not stored.
    Bytes dest(c.bytes + 2, 0xEE);
    // The last two arguments are the number of tries and the answer timeout in seconds, here and
    // in the other block calls.
    ASSERT_TRUE(c.ext ? link.ReadBlockExt(image.data(), image.data() + c.offset, c.bytes, dest.data() + 1, 3, 1)
                      : link.ReadBlock(image.data(), image.data() + c.offset, c.bytes, dest.data() + 1, 3, 1));
    const auto seen = t.Seen();
    ASSERT_EQ(seen.size(), c.requests);
    for (size_t i = 0; i < c.firsts.size(); ++i) EXPECT_EQ(seen[i].first, c.firsts[i]) << i;
    EXPECT_EQ(seen.back().count, c.lastCount);
    size_t total = 0;
    for (const auto& s : seen) {
      EXPECT_EQ(s.function, c.ext ? 0x41 : 0x03);
      EXPECT_LE(s.count, c.ext ? 509 : 125);
      total += s.count;
    }
    // Bytes rounded out to whole registers at both ends: 4 bytes from offset 5 touch bytes 4 to 9,
    // and (4 + 1 + 1) / 2 = 3 registers.
    EXPECT_EQ(total, (c.bytes + c.offset % 2 + 1) / 2);
    // Exactly the area's bytes, nothing before or after.
    EXPECT_EQ(dest.front(), 0xEE);
    EXPECT_EQ(dest.back(), 0xEE);
    EXPECT_TRUE(std::equal(dest.begin() + 1, dest.end() - 1, pattern.begin() + c.offset));
    // The link outlives this local transport, so it has to let go of it before the loop body ends.
    link.m_link.UseTransport(nullptr);
  }
}

TEST_F(LinkTest, WritesSplitIntoRequestsOf123) {
  struct Case {
    bool ext;
    size_t requests, lastCount;
  };
  // 6320 bytes are 3160 registers: 25 requests of 123 leave 85, and 6 requests of 507 leave 118.
  for (const Case c : {Case{false, 26, 85}, Case{true, 7, 118}}) {
    SCOPED_TRACE(c.ext ? "0x42" : "16");
    FakeTransport t;
    link.m_link.UseTransport(&t);
    std::vector<uint8_t> image = Pattern(30140);
    const size_t offset = 9744, bytes = 6320;  // register 4872
    ASSERT_TRUE(c.ext ? link.WriteBlockExt(image.data(), image.data() + offset, bytes, 3, 1)
                      : link.WriteBlock(image.data(), image.data() + offset, bytes, 3, 1));
    const auto seen = t.Seen();
    ASSERT_EQ(seen.size(), c.requests);
    EXPECT_EQ(seen[0].writeFirst, 4872);
    EXPECT_EQ(seen[1].writeFirst, 4872 + (c.ext ? 507 : 123));
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
      EXPECT_EQ(seen[i].writeCount, c.ext ? 507 : 123);
      EXPECT_EQ(seen[i].dataBytes, c.ext ? 1014 : 246);
    }
    EXPECT_EQ(seen.back().writeCount, c.lastCount);
    EXPECT_EQ(seen.back().dataBytes, 2 * c.lastCount);
    EXPECT_TRUE(std::equal(image.begin() + offset, image.begin() + offset + bytes, t.space.begin() + offset));
    // The slave's space starts as zeros and the image bytes on both sides of the area are not
    // zero, so a write that ran over either end would show here.
    EXPECT_EQ(t.space[offset - 1], 0);
    EXPECT_EQ(t.space[offset + bytes], 0);
    link.m_link.UseTransport(nullptr);
  }
}

TEST_F(LinkTest, CombinedWriteAndReadSplitsBothParts) {
  transport.space = Pattern(transport.space.size());
  // Taken before the exchange, so the comparison does not depend on what the write part changes in
  // the slave.
  const Bytes expectedRead(transport.space.begin() + 29056, transport.space.begin() + 29056 + 1064);
  std::vector<uint8_t> image(30140, 0);
  image[30120] = 0x12;
  image[30121] = 0x34;
  Bytes screen(1064, 0);
  // A key (2 bytes) and the 1,064-byte screen: 532 registers take 5 requests of 125.
  ASSERT_TRUE(link.ReadWriteBlock(image.data(), image.data() + 30120, 2, image.data(),
                                  image.data() + 29056, 1064, screen.data(), 3, 1, false));
  auto seen = transport.Seen();
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].function, 0x43);
  EXPECT_EQ(seen[0].writeCount, 1);
  EXPECT_EQ(seen[0].dataBytes, 2);
  // Only the first request carries the key. The others have an empty write part, so one key press
  // is written once and not five times.
  EXPECT_EQ(seen[1].writeCount, 0);
  EXPECT_EQ(seen[1].dataBytes, 0);
  EXPECT_EQ(seen[0].first, 29056 / 2);
  // The remainder: 532 - 500 = 32 registers.
  EXPECT_EQ(seen[4].count, 532 - 4 * 125);
  EXPECT_EQ(screen, expectedRead);
  EXPECT_EQ(transport.space[30120], 0x12);
  EXPECT_EQ(transport.space[30121], 0x34);

  // Without a key and extended: one request with an empty write part.
  FakeTransport t2;
  t2.space = Pattern(t2.space.size());
  link.m_link.UseTransport(&t2);
  ASSERT_TRUE(link.ReadWriteBlock(image.data(), image.data() + 30120, 0, image.data(),
                                  image.data() + 29056, 1064, screen.data(), 3, 1, true));
  seen = t2.Seen();
  // 532 registers are more than the 509 that fit one extended request, so a second one fetches the
  // other 23.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].function, 0x44);
  EXPECT_EQ(seen[0].count, 509);
  EXPECT_EQ(seen[0].writeCount, 0);
  EXPECT_EQ(seen[0].writeFirst, 30120 / 2);  // the key register, as a write of the key area
  link.m_link.UseTransport(nullptr);
}

TEST_F(LinkTest, ReadOfAnAsciiLinkCopiesTheDecodedData) {
  transport.space = Pattern(transport.space.size());
  link.m_link.ProtocolType = kModbusAscii;
  std::vector<uint8_t> image(30140, 0);
  ASSERT_TRUE(link.ReadBlock(image.data(), image.data() + 100, 128, image.data() + 100, 3, 1));
  EXPECT_TRUE(std::equal(image.begin() + 100, image.begin() + 228, transport.space.begin() + 100));
  // The library got the PDU only: 8-byte frame without address and CRC.
  ASSERT_EQ(transport.handed.size(), 1u);
  // An RTU read request has 8 bytes; without the address and the two CRC bytes 5 remain. The
  // address travels in the query parameters instead, as the check of netAddress shows.
  EXPECT_EQ(transport.handed[0].size(), 5u);
  EXPECT_EQ(transport.handed[0][0], 0x03);
  EXPECT_EQ(transport.params[0].netAddress, 1);
  EXPECT_EQ(transport.protocols[0], 0u);
  EXPECT_EQ(rec.Count(), 0u);
}

// ---- Transact and answer faults -----------------------------------------------------

TEST_F(LinkTest, FramingFaultsFailSilentlyAndTheRestIsJudgedByTheCheck) {
  struct Case {
    const char* name;
    int protocol;
    Bytes answer;
    bool ok;
    std::string message;  // empty: none
  };
  // Address 1, function 3, four data bytes. The ASCII case expects 8 bytes for the same read:
  // these seven plus a one-byte LRC.
  const Bytes good = WithCrc({1, 3, 4, 1, 2, 3, 4});
  Bytes badCrc = good;
  // One changed bit in the last CRC byte is enough; the data itself stays as it was.
  badCrc.back() ^= 0x01;
  const std::vector<Case> cases = {
      {"good RTU answer", kModbusRtu, good, true, ""},
      {"RTU answer of 4 bytes", kModbusRtu, {1, 3, 0, 0}, false, ""},
      {"RTU answer with a bad CRC", kModbusRtu, badCrc, false, ""},
      {"ASCII answer of 3 bytes", kModbusAscii, {1, 3, 4}, false, ""},
      {"ASCII answer of 4 bytes is judged by the check", kModbusAscii, {1, 3, 4, 0x55}, false,
       "Принято неверное количество байт данных (принято 4, ожидалось 8)!"},
      {"RTU exception", kModbusRtu, WithCrc({1, 0x83, 2}), false, "Недопустимый адрес в запросе!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    link.m_link.ProtocolType = c.protocol;
    transport.on_query = [&](const Bytes&, Bytes& a) {
      a = c.answer;
      return kTransportOk;
    };
    std::vector<uint8_t> image(100, 0);
    EXPECT_EQ(link.ReadBlock(image.data(), image.data(), 4, image.data(), 3, 1), c.ok);
    if (c.message.empty()) {
      EXPECT_EQ(rec.Count(), 0u);
    } else {
      ASSERT_EQ(rec.Count(), 1u);
      EXPECT_EQ(rec.Boxes()[0].text, c.message);
      EXPECT_EQ(rec.Boxes()[0].title, "Информация");
      EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Warning);
      EXPECT_EQ(rec.Boxes()[0].parent, &dialog);
    }
  }
  // A failing chunk ends the read: no further request.
  transport.queries = 0;
  link.m_link.ProtocolType = kModbusRtu;
  std::vector<uint8_t> image(1000, 0);
  EXPECT_FALSE(link.ReadBlock(image.data(), image.data(), 600, image.data(), 1, 1));
  EXPECT_EQ(transport.queries.load(), 1);
}

TEST_F(LinkTest, TriesThenOneNoAnswerMessage) {
  // A silent failure puts up no box of its own, so the single box after five tries is the closing
  // no-answer message.
  transport.on_query = [](const Bytes&, Bytes&) { return kTransportSilentFailure; };
  std::vector<uint8_t> image(100, 0);
  EXPECT_FALSE(link.ReadBlock(image.data(), image.data(), 4, image.data(), 5, 1));
  EXPECT_EQ(transport.queries.load(), 5);
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Устройство не отвечает на запросы!");
  EXPECT_EQ(rec.Boxes()[0].title, "Error");
  EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Information);
  EXPECT_EQ(rec.Boxes()[0].parent, &dialog);

  // With the abort flag set after the first failure: one query, no message.
  rec.Clear();
  transport.queries = 0;
  // Raises the flag from inside the query, as a user's stop would during an exchange. It has to be
  // seen before the next try and must also suppress the closing message.
  transport.on_query = [&](const Bytes&, Bytes&) {
    link.m_abort = 1;
    return kTransportSilentFailure;
  };
  EXPECT_FALSE(link.ReadBlock(image.data(), image.data(), 4, image.data(), 5, 1));
  EXPECT_EQ(transport.queries.load(), 1);
  EXPECT_EQ(rec.Count(), 0u);

  // No tries at all: the no-answer message without a query.
  link.m_abort = 0;
  transport.queries = 0;
  EXPECT_FALSE(link.ReadBlock(image.data(), image.data(), 4, image.data(), 0, 1));
  EXPECT_EQ(transport.queries.load(), 0);
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Устройство не отвечает на запросы!");
}

TEST_F(LinkTest, TransportErrorTextsAreShownByTry) {
  struct Case {
    const char* name;
    std::string text;
    // Includes the closing no-answer box. Three tries with an ordinary text give 3 + 1; the
    // checksum text appears on the last try only, giving 1 + 1.
    size_t boxes;  // with 3 tries
  };
  const std::vector<Case> cases = {
      {"an ordinary error text is shown on every try", "Ошибка записи в порт", 3 + 1},
      {"the checksum text only on the last try",
       "Ошибка контрольной суммы недопустимое число раз (3)", 1 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    transport.error_text = c.text;
    // Unlike the silent failure, this result makes the link fetch the transport's error text and
    // show it.
    transport.on_query = [](const Bytes&, Bytes&) { return kTransportFailure; };
    std::vector<uint8_t> image(100, 0);
    EXPECT_FALSE(link.ReadBlock(image.data(), image.data(), 4, image.data(), 3, 1));
    const auto boxes = rec.Boxes();
    ASSERT_EQ(boxes.size(), c.boxes);
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].text, c.text);
      EXPECT_EQ(boxes[i].title, "Информация");
      EXPECT_EQ(boxes[i].icon, platform::Icon::Information);
    }
    EXPECT_EQ(boxes.back().text, "Устройство не отвечает на запросы!");
  }
}

TEST_F(LinkTest, OversizedAnswerIsRefused) {
  transport.on_query = [](const Bytes&, Bytes& a) {
    // More than the 2058 bytes the link offers as answer capacity. The fake reports the full 3000,
    // and the link has to refuse on that number.
    a.assign(3000, 0x11);
    return kTransportOk;
  };
  std::vector<uint8_t> image(100, 0);
  EXPECT_FALSE(link.ReadBlock(image.data(), image.data(), 4, image.data(), 3, 1));
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Слишком много байт данных принято (SendQueryTo)!");
  EXPECT_EQ(rec.Boxes()[0].title, "Error");
  // Not retried although three tries are allowed, and no no-answer message follows: the device did
  // answer.
  EXPECT_EQ(transport.queries.load(), 1);
}

TEST_F(LinkTest, WithoutTransportEveryUseFailsWithItsMessage) {
  link.m_link.UseTransport(nullptr);
  std::vector<uint8_t> image(100, 0);
  EXPECT_FALSE(link.ReadBlock(image.data(), image.data(), 4, image.data(), 2, 1));
  auto texts = rec.Texts();
  // One box for each of the two tries, then the no-answer message.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Недопустимое значение указателя на интерфейс передачи (NULL)!");
  EXPECT_EQ(rec.Boxes()[0].title, "Информация");
  EXPECT_EQ(texts[2], "Устройство не отвечает на запросы!");

  rec.Clear();
  EXPECT_FALSE(link.m_link.Connect());
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Недопустимое значение указателя на интерфейс передачи (NULL)!");
  EXPECT_EQ(rec.Boxes()[0].title, "Ошибка");
  EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Error);

  rec.Clear();
  // Connect and ConnectHardware report the same absence with different texts, and the first text
  // also has another title here than in a block read. Each combination is fixed by these checks.
  EXPECT_FALSE(link.m_link.ConnectHardware(link.m_link.BuildConnectParams()));
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Не была загружена библиотека транспорта!");
  EXPECT_EQ(rec.Boxes()[0].title, "Ошибка");

  // Before the window is shown, closing shows nothing.
  rec.Clear();
  dialog.shown = false;
  EXPECT_FALSE(link.m_link.CloseHardware());
  EXPECT_EQ(rec.Count(), 0u);
  // With no transport there is nothing to interrupt, so aborting counts as success, while breaking
  // the connection fails because there is nothing to close.
  EXPECT_TRUE(link.AbortExchange());
  EXPECT_FALSE(link.BreakConnection());
}

TEST_F(LinkTest, LibraryLoadingFailures) {
  // A manager of its own, because the fixture's link already has the fake transport and the test
  // must see that none is set after a failed load.
  CModbusManager other(&dialog);
  EXPECT_FALSE(other.m_link.LoadLibrary("/nonexistent/libTransport.so"));
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Не удалось загрузить библиотеку транспорта!");
  EXPECT_EQ(rec.Boxes()[0].title, "Ошибка");
  EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Error);
  EXPECT_EQ(other.m_link.Transport(), nullptr);
  // A library without the factory.
  rec.Clear();
  // The C maths library loads on Linux but does not export the factory, which reaches the second
  // failure and its different message.
  EXPECT_FALSE(other.m_link.LoadLibrary("libm.so.6"));
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Не была загружена библиотека транспорта!");
  EXPECT_EQ(other.m_link.Transport(), nullptr);
}

// ---- Connect ----------------------------------------------------------------------

TEST_F(LinkTest, ConnectBlockCarriesTheSettings) {
  struct Case {
    const char* name;
    int portKind, stopBits, parity;
    uint8_t stopCode, parityCode;
  };
  const std::vector<Case> cases = {
      {"serial, stop bits 1, parity 2", kPortSerial, 1, 2, 1, 2},
      {"modem, stop bits 0, parity 7", kPortModem, 0, 7, 2, 0},
      {"udp, stop bits 2", kPortUdp, 2, 4, 0, 4},
      {"tcp, stop bits 9, parity -1", kPortTcp, 9, -1, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTransport t;
    link.m_link.UseTransport(&t);
    auto& l = link.m_link;
    l.PortKind = c.portKind;
    l.StopBits = c.stopBits;
    l.Parity = c.parity;
    l.CommNum = 3;
    l.BaudRate = 19200;
    l.IpAddress = "127.0.0.1";
    l.IpPort = 502;
    l.InitString = "ATZ";
    l.Phone = "1234";
    l.DeviceText = "client-7";
    l.DialMode = 0;
    l.UseCalcHwTout = 0;
    l.HardwareTout = 40;
    l.ModemConnectTimeout = 60;
    l.NodeProtocol = 1;
    l.ByteSize = 7;
    ASSERT_TRUE(l.Connect());
    EXPECT_EQ(t.closes.load(), 1);  // every connect closes first
    EXPECT_EQ(l.ConnectedFlag.load(), 1);
    ASSERT_EQ(t.connects.size(), 1u);
    const auto& p = t.connects[0];
    // Two fields of the block change meaning with the port kind. For UDP and TCP they hold the IP
    // port and address, for serial and modem the COM number and the init string with \r\n added.
    const bool ip = c.portKind == kPortUdp || c.portKind == kPortTcp;
    EXPECT_EQ(p.portKind, c.portKind);
    EXPECT_EQ(p.port, ip ? 502 : 3);
    EXPECT_EQ(p.baudRate, 19200);
    EXPECT_EQ(t.address_texts[0], ip ? "127.0.0.1" : "ATZ\r\n");
    EXPECT_EQ(t.phone_texts[0], "1234");
    EXPECT_EQ(t.device_texts[0], "client-7");
    EXPECT_EQ(p.dialMode, 0);
    EXPECT_EQ(p.hardwareTimeout, 40);
    // The configured 60 is used for a modem only; the other kinds get a fixed 25.
    EXPECT_EQ(p.modemConnectTimeout, c.portKind == kPortModem ? 60 : 25);
    EXPECT_EQ(p.reserved32, 0);
    EXPECT_EQ(p.nodeProtocol, 1);
    EXPECT_EQ(p.reserved34, 120);
    EXPECT_EQ(p.ipPort, 502);
    EXPECT_EQ(p.reserved42, 1);
    EXPECT_EQ(p.reserved43, 0);
    EXPECT_EQ(p.reserved44, 0);
    // The cast picks the callback base of the link object, so that the pointers compared have the
    // type stored in the block.
    EXPECT_EQ(p.callback, static_cast<ITransportCallback*>(&l));
    EXPECT_EQ(p.byteSize, 7);
    EXPECT_EQ(p.parity, c.parityCode);
    EXPECT_EQ(p.stopBits, c.stopCode);
    for (uint8_t b : p.reserved55) EXPECT_EQ(b, 0);
    EXPECT_EQ(l.LastConnectParams().portKind, p.portKind);
    EXPECT_EQ(l.LastConnectParams().address, p.address);
    EXPECT_EQ(l.LastConnectParams().stopBits, p.stopBits);
    // The same codes travel in the serial format word of each query.
    std::vector<uint8_t> image(10, 0);
    l.ProtocolType = kModbusRtu;
    ASSERT_TRUE(link.ReadBlock(image.data(), image.data(), 2, image.data(), 1, 2));
    // Byte size in the low byte, parity code in the next, stop code in the third: 7, 2 and 1 give
    // 0x010207 in the first case.
    EXPECT_EQ(t.formats[0], 7u | (uint32_t(c.parityCode) << 8) | (uint32_t(c.stopCode) << 16));
    EXPECT_EQ(t.reserveds[0], 0u);
    EXPECT_EQ(t.params[0].reserved20, 1u);
    // The timeout of 2 passed to ReadBlock, in milliseconds.
    EXPECT_EQ(t.params[0].answerTimeoutMs, 2000u);
    EXPECT_EQ(t.params[0].answerCapacity, 2058u);
    EXPECT_EQ(t.params[0].netAddress, 1);
    link.m_link.UseTransport(nullptr);
  }
  const auto lines = dialog.Monitor();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Установка соединения (аппаратное)...\r\n"), 4);
  EXPECT_EQ(dialog.Operations().back(), "Установка соед.(аппаратн.)");
  EXPECT_EQ(rec.Count(), 0u);
}

TEST_F(LinkTest, ConnectFailures) {
  struct Case {
    const char* name;
    std::string error;
    bool aborted;
    std::string shown;  // empty: nothing
  };
  const std::vector<Case> cases = {
      {"time-out text is replaced", "Истек тайм-аут соединения", false, "Не удалось установить соединение!"},
      {"other text is shown as it is", "Порт занят", false, "Порт занят"},
      {"nothing while aborting", "Порт занят", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec.Clear();
    transport.connect_result = 1;
    transport.error_text = c.error;
    link.m_abort = c.aborted ? 1 : 0;
    EXPECT_FALSE(link.OpenLink());
    if (c.shown.empty()) {
      EXPECT_EQ(rec.Count(), 0u);
    } else {
      ASSERT_EQ(rec.Count(), 1u);
      EXPECT_EQ(rec.Boxes()[0].text, c.shown);
      EXPECT_EQ(rec.Boxes()[0].title, "Информация");
      EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Information);
    }
  }
  // A failed close ends the connect with the library's text.
  rec.Clear();
  link.m_abort = 0;
  transport.close_result = 1;
  transport.error_text = "Порт не закрыт";
  // The number of connects must stay the same: when the close that precedes each connect fails,
  // the connect is not attempted.
  const size_t before = transport.connects.size();
  EXPECT_FALSE(link.m_link.Connect());
  EXPECT_EQ(transport.connects.size(), before);
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Порт не закрыт");
  EXPECT_EQ(rec.Boxes()[0].title, "Ошибка");
}

// An open modem line is reused only while no device is connected over it. With the line up and no
// device, OpenLink returns at once; with a device recorded, or with the line down, it connects
// anew, which the growing number of connects shows.
TEST_F(LinkTest, OpenLinkKeepsAHeldModemLine) {
  link.m_link.PortKind = kPortModem;
  link.m_link.ModemLine = 1;
  EXPECT_TRUE(link.OpenLink());
  EXPECT_TRUE(transport.connects.empty());
  link.m_connectedKind = kConnectedRm740;
  EXPECT_TRUE(link.OpenLink());
  EXPECT_EQ(transport.connects.size(), 1u);
  link.m_connectedKind = kConnectedNone;
  link.m_link.ModemLine = 0;
  EXPECT_TRUE(link.OpenLink());
  EXPECT_EQ(transport.connects.size(), 2u);
}

// ---- Monitor, lamps, repeats ------------------------------------------------------

TEST_F(LinkTest, MonitorHeadersByPortKind) {
  struct Case {
    int kind;
    std::string out, in;
  };
  const std::vector<Case> cases = {
      {kPortSerial, "(0008) COM3 Out", "(0013) COM3 In "},
      {kPortModem, "(0008) COM3 Out", "(0013) COM3 In "},
      {kPortTcp, "(0008) TCP 127.0.0.1:00502 Out", "(0013) TCP 127.0.0.1:00502 In "},
      {kPortUdp, "(0008) UDP 127.0.0.1:00502 Out", "(0013) UDP 127.0.0.1:00502 In "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    link.m_link.PortKind = c.kind;
    link.m_link.CommNum = 3;
    link.m_link.IpAddress = "127.0.0.1";
    link.m_link.IpPort = 502;
    const size_t before = dialog.Monitor().size();
    std::vector<uint8_t> image(10, 0);
    ASSERT_TRUE(link.ReadBlock(image.data(), image.data(), 8, image.data(), 1, 1));
    const auto lines = dialog.Monitor();
    // One line for the request and one for the answer, in that order.
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before].substr(0, c.out.size() + 4), c.out + " ->:");
    EXPECT_EQ(lines[before + 1].substr(0, c.in.size() + 4), c.in + " ->:");
  }
  EXPECT_EQ(timers.Count(TIMER_TX_LAMP), 4);
  EXPECT_EQ(timers.Count(TIMER_RX_LAMP), 4);
}

TEST_F(LinkTest, ExchangeLineFormatAndMask) {
  const Bytes frame = {0x01, 0x10, 0xAB, 0x0C, 0xFF};
  link.LogExchange(frame.data(), frame.size(), "(0005) COM1 Out");
  // The two extra arguments are the first masked byte and the number of bytes. From 2 for 2 hides
  // AB and 0C; in the next call 100 bytes from 4 run past the frame and are cut at its end.
  link.LogExchange(frame.data(), frame.size(), "(0005) COM1 Out", 2, 2);
  link.LogExchange(frame.data(), frame.size(), "(0005) COM1 Out", 4, 100);
  const auto lines = dialog.Monitor();
  ASSERT_EQ(lines.size(), 3u);
  // "%s ->: %.2d мин. :%.2d с. :%.3d мс==>>  %s \r\n"
  const std::string head = "(0005) COM1 Out ->: ";
  for (const auto& l : lines) {
    ASSERT_EQ(l.substr(0, head.size()), head);
    const std::string rest = l.substr(head.size());
    ASSERT_GE(rest.size(), 2u);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rest[0])) && std::isdigit(static_cast<unsigned char>(rest[1])));
    // The length is taken from the text itself because Cyrillic letters take more than one byte in
    // UTF-8, so a count of visible characters would cut the comparison short.
    EXPECT_EQ(rest.substr(2, std::string(" мин. :").size()), " мин. :");
    EXPECT_NE(l.find(" с. :"), std::string::npos);
    EXPECT_NE(l.find(" мс==>>  "), std::string::npos);
  }
  auto tail = [](const std::string& l) { return l.substr(l.find("==>>  ") + 6); };
  EXPECT_EQ(tail(lines[0]), "01 10 AB 0C FF  \r\n");
  EXPECT_EQ(tail(lines[1]), "01 10 ** ** FF  \r\n");
  EXPECT_EQ(tail(lines[2]), "01 10 AB 0C **  \r\n");
  // Milliseconds in three digits.
  const size_t ms = lines[0].find(" мс==>>");
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(lines[0][ms - 3])));
  EXPECT_EQ(lines[0][ms - 4], ':');
}

TEST_F(LinkTest, MaskAppliesToTheCallbacksFrames) {
  // The first pair masks outgoing frames, the second incoming ones. In a function 16 request the
  // data follows address, function, register, count and byte count, so it starts at 7; in a read
  // answer it starts at 3.
  link.SetExchangeMask(7, 4, 3, 4);
  std::vector<uint8_t> image(40, 0xAA);
  ASSERT_TRUE(link.WriteBlock(image.data(), image.data() + 20, 4, 1, 1));
  ASSERT_TRUE(link.ReadBlock(image.data(), image.data() + 20, 4, image.data() + 20, 1, 1));
  link.ClearExchangeMask();
  ASSERT_TRUE(link.ReadBlock(image.data(), image.data() + 20, 4, image.data() + 20, 1, 1));
  const auto lines = dialog.Monitor();
  ASSERT_EQ(lines.size(), 6u);
  auto tail = [](const std::string& l) { return l.substr(l.find("==>>  ") + 6); };
  // Offset 20 is register 10, hence 00 0A. Each byte takes three characters, so 33 covers the
  // seven header bytes and the four masked ones.
  EXPECT_EQ(tail(lines[0]).substr(0, 33), "01 10 00 0A 00 02 04 ** ** ** ** ");
  EXPECT_EQ(tail(lines[3]).substr(0, 21), "01 03 04 ** ** ** ** ");
  // After the mask is cleared the same answer shows its data, AA, which the write above stored in
  // the slave.
  EXPECT_EQ(tail(lines[5]).substr(0, 21), "01 03 04 AA AA AA AA ");
}

TEST_F(LinkTest, MaskOfAnAsciiAnswerAfterLineNoise) {
  // Received as it came off the line: noise, then ":01 03 04 AB CD EF 12 LRC" CR LF.
  link.m_link.ProtocolType = kModbusAscii;
  // Positions count decoded bytes, while the monitor shows the characters received. Bytes 3 to 6
  // are the eight characters AB CD EF 12, found 6 characters after the colon that starts the
  // frame.
  link.SetExchangeMask(0, 0, 3, 4);
  // The last noise itself contains a colon, so the mask must be placed from the colon that begins
  // the frame and not from the first one. The second has a zero byte, which needs the explicit
  // length.
  for (const std::string& noise : {std::string(), std::string("\xFF\x00", 2), std::string("3A:")}) {
    SCOPED_TRACE(noise.size());
    // 7F is the LRC: the seven bytes add up to 0x281, and the negated low byte 0x81 is 0x7F.
    const std::string text = noise + ":010304ABCDEF127F\r\n";
    link.m_link.OnReceive(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    const std::string line = dialog.Monitor().back();
    const std::string tail = line.substr(line.find("==>>  ") + 6);
    // The hex text of the four data bytes, and nothing else, is masked.
    EXPECT_EQ(tail.find("41 42 43 44 45 46 31 32"), std::string::npos) << tail;
    EXPECT_NE(tail.find("30 34 ** ** ** ** ** ** ** ** 37 46 0D 0A"), std::string::npos) << tail;
  }
  link.ClearExchangeMask();
}

TEST_F(LinkTest, RepeatedSendsShowTheRepeatCount) {
  std::vector<uint8_t> image(100, 0);
  // Puts another request in front, so that the first send of the tested one does not count as a
  // repeat.
  ASSERT_TRUE(link.ReadBlock(image.data(), image.data() + 50, 4, image.data(), 3, 1));  // a different request
  int calls = 0;
  transport.on_query = [&](const Bytes& req, Bytes& a) {
    // Two sends fail and the third is answered. That leaves two status changes: the repeat text
    // with number 2, and the empty text that clears it.
    if (++calls < 3) return kTransportSilentFailure;
    TransportQueryParams p{};
    // The hook hands the request on to the fake's own slave, which has to be told that it is an
    // RTU frame.
    p.protocolType = 1;
    return transport.Slave(req, p, a);
  };
  const size_t before = dialog.Statuses().size();
  ASSERT_TRUE(link.ReadBlock(image.data(), image.data(), 4, image.data(), 3, 1));
  const auto statuses = dialog.Statuses();
  ASSERT_EQ(statuses.size(), before + 2);
  EXPECT_EQ(statuses[before], "Повтор 2");
  EXPECT_EQ(statuses[before + 1], "");  // the answer clears it
  EXPECT_EQ(rec.Count(), 0u);
}

// Each row gives the callback's code, the line state and the abort flag, and what the dialog may
// show for them. An abort silences the first status text and the lost-line box, but not the status
// of code 7. Before the window is shown nothing is logged or changed.
TEST_F(LinkTest, LinkStateCallback) {
  struct Case {
    const char* name;
    int code, connected, portKind;
    bool aborted, shown;
    std::string status, box, result;
    bool clears;
  };
  const std::vector<Case> cases = {
      {"status text", 0, 1, kPortModem, false, true, "Набор номера", "", "", true},
      {"status while aborting", 0, 1, kPortModem, true, true, "", "", "", false},
      {"line lost", 3, 0, kPortModem, false, true, "", "Нет ответа", "Произошел разрыв соединения...", true},
      {"line lost while aborting", 1, 0, kPortModem, true, true, "", "", "", false},
      {"status kept", 7, 1, kPortModem, true, true, "Соединение", "", "", true},
      {"info only", 6, 1, kPortModem, false, true, "", "", "", false},
      {"window not shown", 1, 0, kPortModem, false, false, "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMainDialog d;
    d.shown = c.shown;
    CModbusManager m(&d);
    m.m_link.PortKind = c.portKind;
    m.m_connectedKind = kConnectedRm740;
    // Starts as the opposite of the reported state, so the check afterwards proves that the
    // callback set it, or left it alone when the window is hidden.
    m.m_link.ModemLine = 1 - c.connected;
    m.m_abort = c.aborted ? 1 : 0;
    rec.Clear();
    const std::string text = c.box.empty() ? (c.status.empty() ? "Текст" : c.status) : c.box;
    m.m_link.OnLinkState(text.c_str(), c.code, c.connected);
    if (!c.shown) {
      EXPECT_TRUE(d.Monitor().empty());
      EXPECT_TRUE(d.LinkStates().empty());
      EXPECT_EQ(m.m_link.ModemLine.load(), 1 - c.connected);
      continue;
    }
    EXPECT_EQ(d.Statuses().empty() ? "" : d.Statuses().back(), c.status);
    if (c.box.empty()) {
      EXPECT_EQ(rec.Count(), 0u);
    } else {
      ASSERT_EQ(rec.Count(), 1u);
      EXPECT_EQ(rec.Boxes()[0].text, c.box);
      EXPECT_EQ(rec.Boxes()[0].title, "Информация");
      EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Information);
    }
    EXPECT_EQ(d.Result(), c.result);
    // Either the link state text is emptied again or it keeps the text that was reported.
    EXPECT_EQ(d.LinkState(), c.clears ? "" : text);
    EXPECT_EQ(m.m_link.ModemLine.load(), c.connected);
    // Losing the modem line also forgets the device reached through it.
    EXPECT_EQ(m.m_connectedKind.load(), c.connected ? kConnectedRm740 : kConnectedNone);
    ASSERT_EQ(d.Monitor().size(), 1u);
    EXPECT_EQ(d.Monitor()[0], text + " (код ошибки " + std::to_string(c.code) + "), модемное соединение " +
                                  (c.connected ? "установлено" : "отсутствует") + ".\r\n");
  }
  // A dropped line of a direct link leaves the connected kind alone.
  FakeMainDialog d;
  CModbusManager m(&d);
  m.m_link.PortKind = kPortTcp;
  m.m_connectedKind = kConnectedKadm;
  m.m_link.OnLinkState("x", 5, 0);
  EXPECT_EQ(m.m_connectedKind.load(), kConnectedKadm);
}

// ---- Settings -----------------------------------------------------------------------

TEST_F(LinkTest, SettingsAndDefaults) {
  platform::MemoryProfile profile;
  // Settings are read from memory for this test. The previous profile has to be put back at the
  // end, because this one is a local object.
  platform::Profile* previous = platform::SetProfile(&profile);
  CModbusManager fresh(&dialog);
  EXPECT_EQ(fresh.m_netAddress, 1);
  EXPECT_EQ(fresh.m_requestTimeout, 3);
  EXPECT_EQ(fresh.m_requestTries, 3);
  EXPECT_EQ(fresh.m_connectedKind.load(), kConnectedNone);
  const auto& l = fresh.m_link;
  EXPECT_EQ(l.CommNum, 1);
  EXPECT_EQ(l.BaudRate, 115200);
  EXPECT_EQ(l.DialMode, 1);
  EXPECT_EQ(l.UseCalcHwTout, 1);
  EXPECT_EQ(l.HardwareTout, 50);
  EXPECT_EQ(l.ModemConnectTimeout, 0);
  EXPECT_EQ(l.ErrTimeout, 3);
  EXPECT_EQ(l.NumOfTry, 5);
  EXPECT_EQ(l.NodeProtocol, 0);
  EXPECT_EQ(l.ProtocolType, 1);
  EXPECT_EQ(l.ByteSize, 8);
  EXPECT_EQ(l.Parity, 0);
  EXPECT_EQ(l.StopBits, 0);
  EXPECT_EQ(l.PortKind, 0);
  EXPECT_EQ(l.Transport(), nullptr);

  fresh.LoadSettings();
  EXPECT_EQ(fresh.m_netAddress, 1);
  EXPECT_EQ(fresh.m_readFunction, 0);
  EXPECT_EQ(fresh.m_link.ProtocolType, 1);
  profile.WriteInt("Settings\\ModbusManager", "GnrxNetNum", 300);
  profile.WriteInt("Settings\\ModbusManager", "ReadFunction", 2);
  profile.WriteInt("Settings\\ModbusManager", "ProtocolType", 0);
  fresh.LoadSettings();
  // 300 does not fit the 8-bit address and keeps its low byte: 300 - 256 = 44.
  EXPECT_EQ(fresh.m_netAddress, 44);
  EXPECT_EQ(fresh.m_readFunction, 2);
  EXPECT_EQ(fresh.m_link.ProtocolType, 0);
  platform::SetProfile(previous);
}

// ---- Worker life ----------------------------------------------------------------------

class FnOperation : public ILinkOperation {
 public:
  // Run executes on the worker thread, and the tests' lambdas capture locals by reference. The
  // operation and those locals must therefore live until the worker has ended, which is why tests
  // wait on WorkerAlive before they return.
  explicit FnOperation(std::function<int()> fn) : fn_(std::move(fn)) {}
  int Run() override { return fn_(); }

 private:
  std::function<int()> fn_;
};

// The two texts at the end come from different sources. The result line depends on the return
// value, where anything but 0 is success, such as 7; the status depends only on whether a device
// is recorded as connected.
TEST_F(LinkTest, OperationRunsOnTheWorkerAndReportsItsResult) {
  struct Case {
    const char* name;
    int result;
    int connected;
    std::string line, status;
  };
  const std::vector<Case> cases = {
      {"success", 1, kConnectedRm740, "Операция успешно завершена!", "Связь установлена"},
      {"failure", 0, kConnectedNone, "Операция завершена НЕ успешно!", ""},
      {"success without a device", 7, kConnectedNone, "Операция успешно завершена!", ""},
      {"failure with a module", 0, kConnectedKadm, "Операция завершена НЕ успешно!", "Связь установлена"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread::id worker;
    FnOperation op([&] {
      worker = std::this_thread::get_id();
      // Texts set while running must be replaced at the end: the result line by the outcome, the
      // operation text by an empty one.
      dialog.SetResultText("Чтение информации об устройстве...");
      dialog.SetOperationText("Шаг");
      link.m_connectedKind = c.connected;
      return c.result;
    });
    timers.Clear();
    const size_t messagesBefore = dialog.Messages().size();
    ASSERT_TRUE(link.StartOperation(&op));
    ASSERT_TRUE(WaitUi([&] { return !link.WorkerAlive(); }));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(dialog.Result(), c.line);
    EXPECT_EQ(dialog.Status(), c.status);
    EXPECT_EQ(dialog.Operations().back(), "");
    EXPECT_EQ(link.m_running.load(), 0);
    const auto messages = dialog.Messages();
    // One operation brings exactly two state messages, and the busy icon timer is set twice as
    // well.
    ASSERT_EQ(messages.size(), messagesBefore + 2);
    for (size_t i = messagesBefore; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].msg, UM_OPERATION_STATE);
      EXPECT_EQ(messages[i].thread, std::this_thread::get_id());  // handled on the UI thread
    }
    EXPECT_EQ(timers.Count(TIMER_BUSY_ICON), 2);
    EXPECT_GE(timers.Count(TIMER_RESULT_TEXT), 1);
  }
  EXPECT_EQ(rec.Count(), 0u);
}

TEST_F(LinkTest, RunningFlagIsSetWhileTheOperationRuns) {
  // Starts at a value the flag cannot have, so a lambda that did not run would fail the check.
  std::atomic<int> seen{-1};
  FnOperation op([&] {
    seen = link.m_running.load();
    return 1;
  });
  ASSERT_TRUE(link.StartOperation(&op));
  ASSERT_TRUE(WaitUi([&] { return !link.WorkerAlive(); }));
  EXPECT_EQ(seen.load(), 1);
}

TEST_F(LinkTest, ModemTimeoutRule) {
  struct Case {
    int kind, timeout, expected;
  };
  // A modem gets at least 7 as its timeout: 3 is raised, 10 stays. Serial and TCP keep 3.
  for (const Case c : {Case{kPortModem, 3, 7}, Case{kPortModem, 10, 10}, Case{kPortSerial, 3, 3},
                       Case{kPortTcp, 3, 3}}) {
    SCOPED_TRACE(c.kind * 100 + c.timeout);
    link.m_link.PortKind = c.kind;
    link.m_link.ErrTimeout = c.timeout;
    link.m_link.NumOfTry = 4;
    std::atomic<int> timeout{0}, tries{0};
    FnOperation op([&] {
      // The request timeout and tries are read inside the operation, since StartOperation derives
      // them from the link's settings.
      timeout = link.m_requestTimeout;
      tries = link.m_requestTries;
      return 1;
    });
    ASSERT_TRUE(link.StartOperation(&op));
    ASSERT_TRUE(WaitUi([&] { return !link.WorkerAlive(); }));
    EXPECT_EQ(timeout.load(), c.expected);
    EXPECT_EQ(tries.load(), 4);
    EXPECT_EQ(link.m_link.ErrTimeout, c.expected);  // the raised value stays
  }
}

TEST_F(LinkTest, StopWhileNothingRunsDoesNothing) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.StopOperation(true), 1);
  EXPECT_EQ(link.StopOperation(false), 1);
  // Far below the wait for a worker's end (more than 5 s), whatever the machine's load.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // The abort flag stays clear and the transport is not touched, so a stop with no operation
  // leaves nothing behind for a later exchange.
  EXPECT_EQ(link.m_abort.load(), 0);
  EXPECT_TRUE(dialog.Results().empty());
  EXPECT_EQ(transport.disconnects.load(), 0);
}

// The user's stop command as the main dialog runs it.
void UserStop(CModbusManager& link) {
  // Order matters: the abort ends a blocked query first, the wait then serves the UI so that the
  // worker can report and finish, and the stop comes last without waiting. The modem is hung up
  // only if the line is open and no device was found on it.
  link.AbortExchange();
  // The condition is false on purpose, so the full 500 ms are spent handling UI calls.
  UiDispatcher::Instance().WaitUntil([] { return false; }, 500);
  link.StopOperation(false);
  if (link.m_link.PortKind == kPortModem && link.m_connectedKind.load() == kConnectedNone &&
      link.m_link.ModemLine.load())
    link.BreakConnection();
}

TEST_F(LinkTest, StopDuringAHangingQueryEndsTheOperation) {
  transport.hang = true;
  // A timeout far above the limits below, so the operation can end in time only if the disconnect
  // breaks the query.
  link.m_link.ErrTimeout = 30;
  FnOperation op([&] {
    std::vector<uint8_t> image(100, 0);
    return link.ReadBlock(image.data(), image.data(), 10, image.data(), link.m_requestTries,
                          link.m_requestTimeout) ? 1 : 0;
  });
  ASSERT_TRUE(link.StartOperation(&op));
  // The fake forgets earlier disconnects when a query starts, so the stop may come only once the
  // query is waiting.
  ASSERT_TRUE(WaitUi([&] { return transport.InQuery(); }, 2000));
  const auto start = std::chrono::steady_clock::now();
  UserStop(link);
  // Half of this second is the fixed wait inside UserStop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(link.m_running.load(), 0);
  ASSERT_TRUE(WaitUi([&] { return !link.WorkerAlive(); }, 2000));
  EXPECT_EQ(dialog.Result(), "Операция завершена по желанию пользователя!");
  EXPECT_EQ(transport.queries.load(), 1);  // no further try after the abort
  EXPECT_EQ(rec.Count(), 0u);
}

TEST_F(LinkTest, StartWaitsForAWorkerThatOutlivedTheStop) {
  std::atomic<int> inside{0}, most{0}, runs{0};
  std::atomic<bool> release{false};
  FnOperation slow([&] {
    // Keeps the highest number of operations seen inside at the same time; 2 would mean that the
    // second start did not wait for the first worker.
    most = std::max(most.load(), ++inside);
    ++runs;
    // Ignores the abort flag for a while, like a step that has not tested it yet.
    for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --inside;
    return 1;
  });
  ASSERT_TRUE(link.StartOperation(&slow));
  link.StopOperation(false);  // clears the running flag while the worker still runs
  EXPECT_EQ(link.m_running.load(), 0);
  EXPECT_TRUE(link.WorkerAlive());
  // Must block until the old worker is gone, even though the running flag is already clear. The
  // flag alone does not tell whether a thread is left.
  ASSERT_TRUE(link.StartOperation(&slow));
  ASSERT_TRUE(WaitUi([&] { return !link.WorkerAlive(); }));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(most.load(), 1);  // never two workers at once
}

TEST_F(LinkTest, StopWithWaitServesTheWorkersUiCalls) {
  // The worker keeps sending messages to the UI thread; a waiting stop must not deadlock.
  std::atomic<int> sent{0};
  FnOperation op([&] {
    while (!link.IsAborted()) {
      dialog.SendMessage(platform::WM_USER + 8, 0, 0);
      dialog.LogToMonitor("line\r\n");
      ++sent;
    }
    // Sent after the abort is seen, so it falls into the time when the UI thread is already
    // waiting in StopOperation. If that wait did not serve messages, both threads would wait for
    // each other.
    dialog.SendMessage(platform::WM_USER + 8, 0, 0);
    return 0;
  });
  ASSERT_TRUE(link.StartOperation(&op));
  // Makes sure that the worker is in its sending loop before the stop begins.
  ASSERT_TRUE(WaitUi([&] { return sent.load() > 3; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(link.StopOperation(true), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(link.WorkerAlive());
  EXPECT_EQ(dialog.Result(), "Операция завершена по желанию пользователя!");
}

TEST_F(LinkTest, AbortEventWakesAWaitingLoop) {
  std::atomic<bool> woke{false};
  FnOperation op([&] {
    // Returns true once the event is set; until then each call ends after 100 ms. The loop does
    // not test the abort flag, so only the event can end it.
    while (!link.m_abortEvent.Wait(100)) {
    }
    woke = true;
    return 1;
  });
  ASSERT_TRUE(link.StartOperation(&op));
  ASSERT_TRUE(WaitUi([&] { return link.m_running.load() == 1; }));
  link.StopOperation(true);
  EXPECT_TRUE(woke.load());
  EXPECT_FALSE(link.WorkerAlive());
  // A new start resets the event and the abort flag.
  std::atomic<int> abortSeen{-1};
  std::atomic<bool> eventSeen{true};
  FnOperation probe([&] {
    abortSeen = link.m_abort.load();
    eventSeen = link.m_abortEvent.Wait(0);
    return 1;
  });
  // Set before the start on purpose, and the abort flag is still up from the stop above. The probe
  // sees both cleared only if StartOperation resets them before the operation runs.
  link.m_abortEvent.Set();
  ASSERT_TRUE(link.StartOperation(&probe));
  ASSERT_TRUE(WaitUi([&] { return !link.WorkerAlive(); }));
  EXPECT_EQ(abortSeen.load(), 0);
  EXPECT_FALSE(eventSeen.load());
}

TEST_F(LinkTest, ShutdownWaitsForTheWorker) {
  std::atomic<bool> ended{false};
  FnOperation op([&] {
    while (!link.IsAborted()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Runs on after the abort was seen, so a Shutdown that only raised the flag would return
    // before ended is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a long last step
    ended = true;
    return 0;
  });
  ASSERT_TRUE(link.StartOperation(&op));
  ASSERT_TRUE(WaitUi([&] { return link.m_running.load() == 1; }));
  // Has to raise the abort itself, because the operation's loop ends on nothing else.
  link.Shutdown();
  EXPECT_TRUE(ended.load());
  EXPECT_FALSE(link.WorkerAlive());
}

TEST_F(LinkTest, AbortExchangeAndBreakConnection) {
  EXPECT_TRUE(link.AbortExchange());
  EXPECT_EQ(link.m_abort.load(), 1);
  // An abort both raises the flag and disconnects the transport; the flag alone would not wake a
  // blocked query.
  EXPECT_EQ(transport.disconnects.load(), 1);

  transport.disconnect_result = 1;
  transport.error_text = "Нельзя прервать";
  EXPECT_FALSE(link.AbortExchange());
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "Нельзя прервать");
  EXPECT_EQ(rec.Boxes()[0].title, "Информация");
  EXPECT_EQ(rec.Boxes()[0].icon, platform::Icon::Information);

  // Break: a failed disconnect is silent and does not close.
  rec.Clear();
  link.m_abort = 0;
  link.m_connectedKind = kConnectedRm740;
  link.m_link.ModemLine = 1;
  // The state is reset even though the disconnect failed: no device, line down, abort raised and
  // the result text set. Only the close is skipped, and the failure shows in the return value
  // alone.
  EXPECT_FALSE(link.BreakConnection());
  EXPECT_EQ(rec.Count(), 0u);
  EXPECT_EQ(transport.closes.load(), 0);
  EXPECT_EQ(dialog.Result(), "Соединение разорвано пользователем...");
  EXPECT_EQ(link.m_connectedKind.load(), kConnectedNone);
  EXPECT_EQ(link.m_link.ModemLine.load(), 0);
  EXPECT_EQ(link.m_abort.load(), 1);
  EXPECT_EQ(dialog.Status(), "");

  transport.disconnect_result = 0;
  // Now the disconnect succeeds and the close follows. When that close fails in the next step, the
  // user does get a box.
  EXPECT_TRUE(link.BreakConnection());
  EXPECT_EQ(transport.closes.load(), 1);
  transport.close_result = 1;
  transport.error_text = "Порт не закрыт";
  EXPECT_FALSE(link.BreakConnection());
  ASSERT_EQ(rec.Count(), 1u);
  EXPECT_EQ(rec.Boxes()[0].title, "Ошибка");
}

TEST_F(LinkTest, UserStopOnAModemWithoutDeviceHangsUp) {
  link.m_link.PortKind = kPortModem;
  link.m_link.ModemLine = 1;
  // No operation is running, so the stop itself changes nothing and the result text and the close
  // come from the hang-up at the end of UserStop.
  UserStop(link);
  EXPECT_EQ(dialog.Result(), "Соединение разорвано пользователем...");
  EXPECT_EQ(transport.closes.load(), 1);
  // With a device connected the line stays.
  FakeMainDialog d2;
  FakeTransport t2;
  CModbusManager m2(&d2);
  m2.m_link.UseTransport(&t2);
  m2.m_link.PortKind = kPortModem;
  m2.m_link.ModemLine = 1;
  // The only difference that matters from the first half: a recorded device keeps the line open,
  // so no close is counted.
  m2.m_connectedKind = kConnectedRm740;
  UserStop(m2);
  EXPECT_EQ(t2.closes.load(), 0);
  m2.m_link.UseTransport(nullptr);
}

}  // namespace
