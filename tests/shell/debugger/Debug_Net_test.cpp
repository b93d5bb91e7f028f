// The remote debugger through its server, driven by a client that reads every reply as the wire
// gives it: little-endian words, 64-bit reals, and texts of L bytes (the length plus one) that end
// in a zero.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "core/Function_Table.h"
#include "core/code/Code_Object.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "net/socket/Net_Wire.h"
#include "platform/net/Net_Platform.h"
#include "shell/debugger/Debug_Form_Fixture.h"
#include "shell/debugger/Debug_GameData.h"
#include "shell/debugger/Debug_Net.h"
#include "support/Loopback_Client.h"

namespace {

using testsupport::LoopbackClient;

std::string WireWord(uint32_t value) {
  uint8_t bytes[4];
  NetWire::WriteU32(bytes, value);
  return std::string(reinterpret_cast<const char*>(bytes), 4);
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

std::string Command(uint32_t number) {
  std::string block = WireWord(NetWire::kDebugMagic) + WireWord(NetWire::kDebugCommandSize) + WireWord(number);
  return block + std::string(NetWire::kDebugCommandSize - block.size(), '\0');
}

std::string TextOnTheWire(const std::string& text) { return WireWord(static_cast<uint32_t>(text.size() + 1)) + text + '\0'; }

std::string EvaluatePacket(const std::vector<std::string>& expressions) {
  std::string body;
  for (size_t i = 0; i < expressions.size(); ++i) body += WireWord(static_cast<uint32_t>(i)) + TextOnTheWire(expressions[i]);
  return WireWord(NetWire::kDebugMagic) + WireWord(NetWire::kDebugCommandSize) + WireWord(kDebugEvaluate) +
         WireWord(static_cast<uint32_t>(20 + body.size())) + WireWord(static_cast<uint32_t>(expressions.size())) + body;
}

// Reads replies from the stream as the wire gives them, counting the bytes read.
class WireReader {
 public:
  explicit WireReader(LoopbackClient& client) : m_client(client) {}
  // Once a reply came short, or a text did not end in a zero, the stream is out of step: nothing
  // more is read.
  std::string Bytes(size_t count) {
    if (m_outOfStep) return std::string(count, '\0');
    std::string bytes = m_client.Read(count);
    m_outOfStep = bytes.size() < count;
    EXPECT_FALSE(m_outOfStep) << "the reply ended early";
    bytes.resize(count);
    m_read += bytes.size();
    return bytes;
  }
  uint32_t U32() {
    std::string b = Bytes(4);
    return b.size() == 4 ? NetWire::ReadU32(reinterpret_cast<const uint8_t*>(b.data())) : 0;
  }
  double F64() {
    std::string b = Bytes(8);
    double value = 0;
    if (b.size() == 8) std::memcpy(&value, b.data(), 8);
    return value;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Bytes(1)[0]); }
  std::string Text() {
    uint32_t length = U32();
    EXPECT_GE(length, 1u);
    EXPECT_LT(length, 1u << 20) << "not a text's length: the reply was read out of step";
    if (length < 1 || length >= (1u << 20)) {
      m_outOfStep = true;
      return "";
    }
    std::string bytes = Bytes(length);
    EXPECT_EQ(bytes.back(), '\0') << "a text ends in a zero";
    m_outOfStep = m_outOfStep || bytes.back() != '\0';
    return bytes.substr(0, length - 1);
  }
  // A variable list: id, kind and value of each, by id (a string's value as its text).
  std::map<uint32_t, std::string> Variables() {
    std::map<uint32_t, std::string> variables;
    uint32_t count = U32();
    for (uint32_t i = 0; i < count && !m_outOfStep; ++i) {
      uint32_t id = U32();
      uint32_t kind = U32();
      variables[id] = (kind & 0xFFFFFF) == 1 ? Text() : std::to_string(F64());
    }
    return variables;
  }
  size_t Read() const { return m_read; }
  bool OutOfStep() const { return m_outOfStep; }

 private:
  LoopbackClient& m_client;
  size_t m_read = 0;
  bool m_outOfStep = false;
};

class DebugNetTest : public DebugFormTest {
 protected:
  void SetUp() override {
    DebugFormTest::SetUp();
    DebugNet_Init();
    ASSERT_TRUE(DebugNet_StartServer(PlatformNet::kLoopbackAddress, 0));
    int32_t id = -1;
    if (!Code_Function_Lookup("debug_net_test_poll", &id)) {
      // Serves the debugger from inside running code, as a poll at that moment would.
      Code_Function_Register(
          "debug_net_test_poll",
          [](ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
            DebugNet_Poll();
            result = ScriptValue_Real(0);
          },
          0);
    }
  }
  void TearDown() override {
    DebugNet_StopServer();
    g_Run.paused = 0;
    DebugFormTest::TearDown();
  }

  static void SetGlobal(const char* name, ScriptValue value) {
    Variable_GlobalList()->SetValue(Code_Variable_Resolve(name), -1, &value);
    ScriptValue_Free(&value);
  }

  // A client the server has greeted: it takes one at a time, and sees the last one go at a poll.
  static std::unique_ptr<LoopbackClient> Greeted() {
    std::unique_ptr<LoopbackClient> client;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
          client = std::make_unique<LoopbackClient>(DebugNet_ServerPort(), DebugNet_Poll);
          return client->Read(NetWire::kGreetingSize).size() == NetWire::kGreetingSize;
        },
        std::chrono::milliseconds(1)));
    return client;
  }

  // The status reply; it also shows that the replies before were read to their last byte.
  static ::testing::AssertionResult StatusIs(LoopbackClient& client, uint32_t paused) {
    if (!client.Write(Command(kDebugStatus))) return ::testing::AssertionFailure() << "the status was not sent";
    std::string reply = client.Read(12);
    std::string expected = WireWord(NetWire::kDebugMagic) + WireWord(NetWire::kDebugCommandSize) + WireWord(paused);
    if (reply == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the status reply is " << Hex(reply) << ", not "
                                         << Hex(expected) << ": the replies before were read out of step";
  }
};

// Every reply that carries texts, read by a client that says hello in the debugger's twelve bytes
// or in the game's sixteen and sends each command in a write of its own.
TEST_F(DebugNetTest, EveryReplyIsReadAsTheWireGivesItAfterEitherHello) {
  SetGlobal("greeting", ScriptValue_String("hello"));
  SetGlobal("count", ScriptValue_Real(3));
  const uint32_t greeting = static_cast<uint32_t>(Code_Variable_Resolve("greeting"));
  const uint32_t count = static_cast<uint32_t>(Code_Variable_Resolve("count"));
  uint8_t hello[NetWire::kHelloSize];
  NetWire::WriteHello(hello);
  for (size_t helloSize : {NetWire::kHelloWordsSize, NetWire::kHelloSize}) {
    SCOPED_TRACE(std::to_string(helloSize) + "-byte hello");
    std::unique_ptr<LoopbackClient> greeted = Greeted();
    LoopbackClient& client = *greeted;
    ASSERT_TRUE(client.Write(std::string(reinterpret_cast<const char*>(hello), helloSize)));
    EXPECT_EQ(client.Read(NetWire::kAnswerSize).size(), NetWire::kAnswerSize);
    ASSERT_TRUE(StatusIs(client, 0));

    // Game data: the names of code, objects, scripts, functions, variables and strings.
    ASSERT_TRUE(client.Write(Command(kDebugGameData)));
    WireReader data(client);
    data.Bytes(20);
    EXPECT_EQ(data.U32(), kDebugTagCode);
    for (uint32_t i = 0, n = data.U32(); i < n && !data.OutOfStep(); ++i) {
      data.U32();
      data.Text();
      uint32_t length = data.U32();
      data.Bytes((length + 3) / 4 * 4);
    }
    EXPECT_EQ(data.U32(), kDebugTagObjects);
    std::vector<std::string> objects;
    for (uint32_t i = 0, n = data.U32(); i < n && !data.OutOfStep(); ++i) {
      data.Bytes(24);
      objects.push_back(data.Text());
      for (int type = 0; type < 11; ++type) {
        for (uint32_t e = 0, events = data.U32(); e < events && !data.OutOfStep(); ++e) {
          data.Bytes(12);
          data.Text();
        }
      }
    }
    EXPECT_EQ(objects, (std::vector<std::string>{"obj_player", "obj_wall"}));
    EXPECT_EQ(data.U32(), kDebugTagScripts);
    for (uint32_t i = 0, n = data.U32(); i < n && !data.OutOfStep(); ++i) {
      data.Bytes(8);
      data.Text();
    }
    EXPECT_EQ(data.U32(), kDebugTagFunctions);
    for (int list = 0; list < 2; ++list)
      for (uint32_t i = 0, n = data.U32(); i < n && !data.OutOfStep(); ++i) data.Text();
    bool named = false;
    for (uint32_t i = 0, n = data.U32(); i < n && !data.OutOfStep(); ++i) {
      uint32_t id = data.U32();
      std::string name = data.Text();
      named = named || (id == greeting && name == "greeting");
    }
    EXPECT_TRUE(named);
    data.U32();
    for (uint32_t i = 0, n = data.U32(); i < n && !data.OutOfStep(); ++i) {
      data.U32();
      data.Text();
    }
    ASSERT_FALSE(data.OutOfStep());
    ASSERT_TRUE(StatusIs(client, 0));

    // Evaluation: a string, a real and an expression that does not compile.
    ASSERT_TRUE(client.Write(EvaluatePacket({"\"text\"", "1+2", "1 +* ("})));
    WireReader evaluated(client);
    EXPECT_EQ(evaluated.U32(), NetWire::kDebugMagic);
    evaluated.Bytes(8);
    const uint32_t size = evaluated.U32();
    ASSERT_EQ(evaluated.U32(), 3u);
    EXPECT_EQ(evaluated.U32(), 0u);
    EXPECT_EQ(evaluated.Byte(), 1);
    EXPECT_EQ(evaluated.Text(), "text");
    EXPECT_EQ(evaluated.U32(), 1u);
    EXPECT_EQ(evaluated.Byte(), 0);
    EXPECT_EQ(evaluated.F64(), 3.0);
    EXPECT_EQ(evaluated.U32(), 2u);
    EXPECT_EQ(evaluated.Byte(), 1);
    EXPECT_EQ(evaluated.Text(), "Unable to evaluate");
    EXPECT_EQ(evaluated.Read(), size);
    ASSERT_FALSE(evaluated.OutOfStep());
    ASSERT_TRUE(StatusIs(client, 0));

    // The call stack while paused between frames: no code runs, then the globals.
    ASSERT_TRUE(client.Write(Command(kDebugPause)));
    ASSERT_TRUE(StatusIs(client, 1));
    ASSERT_TRUE(client.Write(Command(kDebugCallStack)));
    WireReader between(client);
    EXPECT_EQ(between.U32(), NetWire::kDebugMagic);
    EXPECT_EQ(between.U32(), NetWire::kDebugCommandSize);
    EXPECT_EQ(between.U32(), 0xFFFFFFFFu);
    std::map<uint32_t, std::string> globals = between.Variables();
    EXPECT_EQ(globals[greeting], "hello");
    EXPECT_EQ(globals[count], std::to_string(3.0));
    ASSERT_FALSE(between.OutOfStep());
    ASSERT_TRUE(StatusIs(client, 1));

    // The call stack asked for while code runs: its place, its locals, self's state, the globals.
    CRunInstance* self = m_room.AddInstance(5, 6, 0);
    ASSERT_TRUE(client.Write(Command(kDebugCallStack)));
    ASSERT_TRUE(client.Delivered());
    auto* code = new CCode("var word; word = \"local text\"; debug_net_test_poll();", false);
    ASSERT_TRUE(code->Compile("debug_net_test"));
    ScriptValue result = ScriptValue_Real(0);
    EXPECT_TRUE(Code_Exec_RunOrError(self, self, code, &result));
    ScriptValue_Free(&result);
    delete code;
    WireReader running(client);
    EXPECT_EQ(running.U32(), NetWire::kDebugMagic);
    EXPECT_EQ(running.U32(), NetWire::kDebugCommandSize);
    EXPECT_NE(running.U32(), 0xFFFFFFFFu) << "code runs";
    running.U32();  // the program counter
    EXPECT_EQ(running.U32(), static_cast<uint32_t>(self->id));
    EXPECT_EQ(running.U32(), static_cast<uint32_t>(self->id));
    std::map<uint32_t, std::string> locals = running.Variables();
    ASSERT_EQ(locals.size(), 1u);
    EXPECT_EQ(locals.begin()->second, "local text");
    EXPECT_EQ(running.U32(), static_cast<uint32_t>(self->id)) << "self's state begins with its id";
    running.Bytes(63 * 4);  // the rest of self's state: 63 words
    EXPECT_EQ(running.Variables()[greeting], "hello");
    ASSERT_FALSE(running.OutOfStep());
    ASSERT_TRUE(StatusIs(client, 1));

    ASSERT_TRUE(client.Write(Command(kDebugRun)));
    ASSERT_TRUE(StatusIs(client, 0));
    client.Close();
  }
}

}  // namespace
