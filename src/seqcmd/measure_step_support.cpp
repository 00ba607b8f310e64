#include <mutex>

#include "config/data_map.h"
#include "config/settings.h"
#include "seqcmd/measure_run_steps.h"

void TakeSequenceDataMap(const std::string& file, int32_t flags) {
  if (file.empty()) return;
  {
    std::lock_guard lk(DataMapLock());
    DataMaps[1].Loaded = false;
    DataMaps[1].FileName = file;
    DataMaps[1].ChannelMask = static_cast<uint32_t>(flags);
  }
  // The load keeps the slot's file name and channel mask.
  if (!gSettings.GlobalDataMapAvailable) LoadDataMapFile(1);
}
