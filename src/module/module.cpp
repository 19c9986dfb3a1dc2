// The filter module is vx_host linked whole into a shared library; its only exports are
// PluginMain and PluginResources.
