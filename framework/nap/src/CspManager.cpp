/*
 * Sets up the two helper registries and the VQCCspUtil they accompany.
 */
#include "CspManager.h"

#include <new>

VQCCspManager::VQCCspManager()
    : mRequestHelpers("request helper"),
      mResponseHelpers("CSP response helper"),
      mCspUtil(new (std::nothrow) VQCCspUtil()) {}

VQCCspManager::~VQCCspManager() {}
