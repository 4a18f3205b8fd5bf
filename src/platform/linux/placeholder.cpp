// The Linux platform library; its services are added one file each.
