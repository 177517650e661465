// SinkWrite, cairo's write callback over the document's room: it appends in
// order, and a write that does not fit in whole changes nothing and fails.
#include "printing/memory_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Sink : public ::testing::Test {
 protected:
  // The room is the first 8 bytes; the 4 after it are a guard.
  static constexpr ULONG kCapacity = 8;
  void SetUp() override {
    for (UBYTE& byte : storage_) byte = 0xEE;
    sink_.Buffer = storage_;
    sink_.Length = 0;
    sink_.Capacity = kCapacity;
  }
  cairo_status_t Write(const std::string& bytes) {
    return SinkWrite(&sink_, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()));
  }
  std::string Stored() const {
    return std::string(reinterpret_cast<const char*>(storage_), sizeof storage_);
  }

  UBYTE storage_[kCapacity + 4];
  MemorySink sink_;
};

TEST_F(Sink, AnEmptyWriteSucceedsAndChangesNothing) {
  EXPECT_EQ(SinkWrite(&sink_, nullptr, 0), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(Write(""), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(sink_.Length, 0u);
  EXPECT_EQ(Stored(), std::string(12, '\xEE'));
}

TEST_F(Sink, WritesAppendInOrder) {
  EXPECT_EQ(Write("ab"), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(Write("cde"), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(sink_.Length, 5u);
  EXPECT_EQ(Stored(), "abcde" + std::string(7, '\xEE'));
  EXPECT_EQ(Write("fgh"), CAIRO_STATUS_SUCCESS) << "a write that exactly fills the room";
  EXPECT_EQ(sink_.Length, 8u);
  EXPECT_EQ(Stored(), "abcdefgh" + std::string(4, '\xEE'));
}

TEST_F(Sink, AWriteThatDoesNotFitFailsAndWritesNothing) {
  ASSERT_EQ(Write("abcde"), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(Write("WXYZ"), CAIRO_STATUS_WRITE_ERROR);
  EXPECT_EQ(sink_.Length, 5u);
  EXPECT_EQ(Stored(), "abcde" + std::string(7, '\xEE')) << "not even the part that would fit";
  // The largest length cairo can pass must not wrap the room's arithmetic.
  EXPECT_EQ(SinkWrite(&sink_, reinterpret_cast<const unsigned char*>("x"), 0xFFFFFFFFu),
            CAIRO_STATUS_WRITE_ERROR);
  EXPECT_EQ(sink_.Length, 5u);
  EXPECT_EQ(Write("fgh"), CAIRO_STATUS_SUCCESS) << "what still fits goes on after a failure";
  EXPECT_EQ(Stored(), "abcdefgh" + std::string(4, '\xEE'));
}

}  // namespace
