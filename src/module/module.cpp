// The filter module is vx_module linked whole into a shared library; its only exports are
// PluginMain, PluginResources and the batch entry points PluginBatch and PluginBatchResult.
