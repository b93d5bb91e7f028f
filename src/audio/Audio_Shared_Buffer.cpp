/*
 * Deletes the device buffer, if the device still knows its id.
 */
#include "audio/Audio_Shared_Buffer.h"

#include "platform/audio/Audio_Device.h"

AudioSharedBuffer::~AudioSharedBuffer() {
  if (m_id != 0 && AudioDevice::IsBuffer(m_id)) AudioDevice::DeleteBuffers(1, &m_id);
}
