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

// Writes a number in decimal, at least aDigits digits and a '-' first when
// aNegative, so that it ends just before apEnd; returns where its first
// character is. Up to 21 characters go before apEnd. Two digits at a time:
// half the divisions.
inline char* DecimalTextBefore(char* apEnd, unsigned long long aMagnitude, bool aNegative = false, int aDigits = 1) {
  static char const cPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* lpDigit = apEnd;
  while (aMagnitude >= 100) {
    unsigned int const lPair = static_cast<unsigned int>(aMagnitude % 100) * 2;
    aMagnitude /= 100;
    *--lpDigit = cPairs[lPair + 1];
    *--lpDigit = cPairs[lPair];
  }
  if (aMagnitude >= 10) {
    unsigned int const lPair = static_cast<unsigned int>(aMagnitude) * 2;
    *--lpDigit = cPairs[lPair + 1];
    *--lpDigit = cPairs[lPair];
  } else {
    *--lpDigit = static_cast<char>('0' + aMagnitude);
  }
  while (apEnd - lpDigit < aDigits) *--lpDigit = '0';
  if (aNegative) *--lpDigit = '-';
  return lpDigit;
}

#endif
