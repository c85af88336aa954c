// Numbers written as decimal text by hand, where a formatted print would cost
// more than the rest of the work (log lines, version texts).
#ifndef VQ_FRAMEWORK_DECIMAL_TEXT_H
#define VQ_FRAMEWORK_DECIMAL_TEXT_H

// The number of decimal digits of a number.
inline int DecimalTextLength(unsigned long long aValue) {
  int lDigits = 1;
  while (aValue >= 10000) {
    aValue /= 10000;
    lDigits += 4;
  }
  return lDigits + (aValue >= 10) + (aValue >= 100) + (aValue >= 1000);
}

// The two-digit texts "00" to "99", one after the other.
constexpr char gcDecimalPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the two digits of a number below 100 just before apEnd.
inline void DecimalPairBefore(char* apEnd, unsigned int aPair) {
  apEnd[-2] = gcDecimalPairs[2 * aPair];
  apEnd[-1] = gcDecimalPairs[2 * aPair + 1];
}

// Writes the four digits of a number below 10000 just before apEnd; its two
// pairs do not wait for each other.
inline void DecimalFourBefore(char* apEnd, unsigned int aFour) {
  DecimalPairBefore(apEnd, aFour % 100);
  DecimalPairBefore(apEnd - 2, aFour / 100);
}

// Writes a number in decimal, at least aDigits digits and a '-' first when
// aNegative, so that it ends just before apEnd; returns where its first
// character is. Up to 21 characters go before apEnd. Four digits at a time,
// which do not wait for each other: a digit at a time, each division waits
// for the one before.
inline char* DecimalTextBefore(char* apEnd, unsigned long long aMagnitude, bool aNegative = false, int aDigits = 1) {
  char* lpDigit = apEnd;
  while (aMagnitude >= 100000000) {
    unsigned int const lEight = static_cast<unsigned int>(aMagnitude % 100000000);
    aMagnitude /= 100000000;
    DecimalFourBefore(lpDigit, lEight % 10000);
    DecimalFourBefore(lpDigit - 4, lEight / 10000);
    lpDigit -= 8;
  }
  unsigned int lRest = static_cast<unsigned int>(aMagnitude);
  if (lRest >= 10000) {
    DecimalFourBefore(lpDigit, lRest % 10000);
    lpDigit -= 4;
    lRest /= 10000;
  }
  if (lRest >= 100) {
    DecimalPairBefore(lpDigit, lRest % 100);
    lpDigit -= 2;
    lRest /= 100;
  }
  if (lRest >= 10) {
    DecimalPairBefore(lpDigit, lRest);
    lpDigit -= 2;
  } else {
    *--lpDigit = static_cast<char>('0' + lRest);
  }
  while (apEnd - lpDigit < aDigits) *--lpDigit = '0';
  if (aNegative) *--lpDigit = '-';
  return lpDigit;
}

#endif
