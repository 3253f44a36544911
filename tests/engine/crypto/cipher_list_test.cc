// The list of cipher classes: the library's own entry, names made from the
// class, replacement in place.
#include "engine/crypto/cipher_list.h"

#include <gtest/gtest.h>

namespace zorcrypto {
namespace {

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (const CipherListEntry& e : CipherList()) lines.push_back(e.line);
  return lines;
}

TEST(CipherList, RegistersByClassAndNamesFromTheClass) {
  ASSERT_EQ(CipherList().size(), 1u);
  EXPECT_EQ(CipherList()[0].line, "Rijndael=");
  EXPECT_EQ(CipherList()[0].cipher_class, &TCipher_Rijndael::Create);

  EXPECT_TRUE(RegisterCipher(&TCipher_3TDES::Create, "", "triple DES, 24-byte blocks"));
  EXPECT_TRUE(RegisterCipher(&TCipher_1DES::Create, "", ""));
  EXPECT_TRUE(RegisterCipher(&TCipher_Square::Create, "Quadrat", "Square"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Rijndael=", "3TDES=triple DES, 24-byte blocks", "1DES=", "Quadrat=Square"}));

  // A class already there keeps its place and gets the new line.
  EXPECT_TRUE(RegisterCipher(&TCipher_3TDES::Create, "TDES", ""));
  EXPECT_TRUE(RegisterCipher(&TCipher_Rijndael::Create, "", "AES"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Rijndael=AES", "TDES=", "1DES=", "Quadrat=Square"}));
  EXPECT_EQ(CipherList()[1].cipher_class("")->ClassName(), std::string("TCipher_3TDES"));

  EXPECT_FALSE(RegisterCipher(nullptr, "Nothing", ""));
  EXPECT_EQ(CipherList().size(), 4u);

  for (TCipherClass c : {&TCipher_3TDES::Create, &TCipher_1DES::Create, &TCipher_Square::Create}) UnregisterCipher(c);
  UnregisterCipher(&TCipher_Blowfish::Create);  // not there: nothing
  RegisterCipher(&TCipher_Rijndael::Create, "", "");
  EXPECT_EQ(Lines(), std::vector<std::string>{"Rijndael="});
}

}  // namespace
}  // namespace zorcrypto
