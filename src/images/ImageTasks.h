#pragma once
// Hands the image and symbol tasks to the download worker; called once at start-up, before any job.
void RegisterImageTasks();
